// omvi_crashfs: a file system for power-cut tests. It passes every call
// through to a backing folder and keeps apart what a disk still holds after a
// power cut: a file's data as it was when the file was last synced and, in
// strict mode, the names in a folder as they were when the folder was last
// synced (otherwise names last at once, as on a journalling file system).
//
//   omvi_crashfs [--strict] [--zero-tail] [--cut-after-sync N] [--slow-sync BYTES_PER_SECOND]
//                [--new-inodes] BACKING MOUNTPOINT
//
// It prints "mounted" once the mount is there. SIGUSR1, or the end of the Nth
// sync call, cuts the power: every later call fails with EIO, the mount goes,
// the backing folder is laid out again as it survived, and "cut at NS" (the
// monotonic clock) and "survived" are printed. Inode numbers are the file
// system's own and outlast the cut, as on a disk (the backing folder keeps them
// in extended attributes), unless --new-inodes numbers every file afresh at
// the mount, as exFAT and vfat do. With --zero-tail a file written since its last sync survives with
// zero bytes in place of the unsynced data up to its length, as some file
// systems leave it. Each sync call is printed as it happens ("sync N file|folder").
// With --slow-sync the disk is slow: a file's sync takes as long as writing
// what was written to it since its last sync takes at that rate, while every
// other call goes on meanwhile (a cut during the wait keeps none of it).

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A file, folder, link or FIFO as the disk holds it.
struct Node {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t rdev = 0;
  std::string data;                            // a file's synced data, a link's target
  std::map<std::string, std::uint64_t> names;  // a folder's synced entries
  bool written = false;                        // data written since the last sync
  off_t length = 0;                            // the file's length as last written
  std::uint64_t unsynced = 0;                  // bytes written since the last sync
};

struct State {
  int backing = -1;
  bool strict = false;
  bool zeroTail = false;
  bool newInodes = false;
  long cutAfterSync = 0;
  long syncs = 0;
  std::uint64_t syncRate = 0;  // bytes a second a sync writes; 0: at once
  // Every call holds it, but a sync while it waits for the slow disk.
  std::mutex calls;
  std::map<ino_t, std::uint64_t> ids;  // the backing inode of each live node
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, Node> disk;
  std::uint64_t rootId = 0;
};

State state;
volatile sig_atomic_t powerCut = 0;
timespec cutTime{};
fuse_session* session = nullptr;

std::string relative(const char* path) { return path == nullptr || path[1] == '\0' ? "." : path + 1; }

std::string parentOf(const char* path) {
  std::string text = path;
  const auto slash = text.rfind('/');
  return slash == 0 ? "/" : text.substr(0, slash);
}

// A call whose failure only leaves the disk less like the one cut: said on
// standard error.
void tell(int done, const char* what) {
  if (done != 0) std::perror(what);
}

std::uint64_t idOf(ino_t inode) {
  auto [at, added] = state.ids.try_emplace(inode, state.nextId);
  if (added) ++state.nextId;
  return at->second;
}

// The inode numbers outlast a cut in the backing folder's extended attributes.
constexpr const char* kIdAttribute = "user.omvi_crashfs.id";
constexpr const char* kNextIdAttribute = "user.omvi_crashfs.next";

void keepId(int fd, const char* attribute, std::uint64_t id) {
  if (fsetxattr(fd, attribute, &id, sizeof id, 0) != 0) std::perror("omvi_crashfs: fsetxattr");
}

std::uint64_t keptId(int fd, const char* attribute) {
  std::uint64_t id = 0;
  return fgetxattr(fd, attribute, &id, sizeof id) == sizeof id ? id : 0;
}

// Takes the inode numbers that a cut kept, for the folder open as `folder`
// and what is in it.
void adoptIds(int folder) {
  struct stat st {};
  fstat(folder, &st);
  if (const std::uint64_t id = keptId(folder, kIdAttribute)) state.ids[st.st_ino] = id;
  DIR* listing = fdopendir(folder);
  // A duplicate shares its position with the backing folder's descriptor.
  rewinddir(listing);
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    const int child = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (child < 0) continue;
    if (S_ISDIR(st.st_mode)) {
      adoptIds(child);
      continue;
    }
    if (const std::uint64_t id = keptId(child, kIdAttribute)) state.ids[st.st_ino] = id;
    close(child);
  }
  closedir(listing);
}

std::string readAll(int fd) {
  std::string data;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return data;
}

void takeMetadata(Node& node, const struct stat& st) {
  node.mode = st.st_mode;
  node.uid = st.st_uid;
  node.gid = st.st_gid;
  node.rdev = st.st_rdev;
}

// The node of a name that the disk now holds: known nodes keep their synced
// data; a new one starts empty, as a file whose data was never synced.
std::uint64_t knowNode(int folder, const char* name, const struct stat& st) {
  const std::uint64_t id = idOf(st.st_ino);
  auto [at, added] = state.disk.try_emplace(id);
  if (added) {
    takeMetadata(at->second, st);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t length = readlinkat(folder, name, target, sizeof target);
      if (length > 0) at->second.data.assign(target, static_cast<std::size_t>(length));
    }
  }
  return id;
}

// The folder open as `folder` (a descriptor of its own, closed here).
void syncFolder(int fd) {
  if (fd < 0) return;
  struct stat st {};
  fstat(fd, &st);
  const std::uint64_t id = knowNode(fd, ".", st);
  std::map<std::string, std::uint64_t> names;
  DIR* listing = fdopendir(fd);
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat child {};
    if (fstatat(fd, entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0)
      names[entry->d_name] = knowNode(fd, entry->d_name, child);
  }
  closedir(listing);
  Node& node = state.disk[id];
  node.names = std::move(names);
  takeMetadata(node, st);
}

void syncFolder(const std::string& rel) {
  syncFolder(openat(state.backing, rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The file open as `fd`, which may be open for writing only.
void syncFile(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  Node& node = state.disk[idOf(st.st_ino)];
  takeMetadata(node, st);
  const int reader = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  node.data = readAll(reader);
  close(reader);
  node.written = false;
  node.unsynced = 0;
}

void noteWritten(int fd, std::uint64_t bytes = 0) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  Node& node = state.disk[idOf(st.st_ino)];
  if (node.mode == 0) takeMetadata(node, st);
  node.written = true;
  node.length = st.st_size;
  node.unsynced += bytes;
}

// Names last at once unless the mount is strict.
void namesChanged(const char* path) {
  if (!state.strict) syncFolder(relative(parentOf(path).c_str()));
}

void countSync(const char* kind) {
  ++state.syncs;
  std::printf("sync %ld %s\n", state.syncs, kind);
  std::fflush(stdout);
  if (state.cutAfterSync > 0 && state.syncs == state.cutAfterSync) {
    clock_gettime(CLOCK_MONOTONIC, &cutTime);
    powerCut = 1;
    fuse_session_exit(session);
  }
}

void takeOwnership(const char* path) {
  const fuse_context* caller = fuse_get_context();
  if (geteuid() == 0)
    tell(fchownat(state.backing, relative(path).c_str(), caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW), path);
}

int result(int value) { return value < 0 ? -errno : 0; }

#define CUT_CHECK                    \
  std::lock_guard held(state.calls); \
  if (powerCut) return -EIO

// Waits as long as the slow disk takes to write what the file open as `fd`
// holds unsynced; false when the power went meanwhile.
bool slowDisk(int fd) {
  if (state.syncRate == 0) return true;
  std::uint64_t bytes = 0;
  {
    std::lock_guard held(state.calls);
    struct stat st {};
    if (fstat(fd, &st) == 0) bytes = state.disk[idOf(st.st_ino)].unsynced;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long until =
      now.tv_sec * 1000000000LL + now.tv_nsec + static_cast<long long>(bytes * 1000000000ULL / state.syncRate);
  for (;;) {
    if (powerCut) return false;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec * 1000000000LL + now.tv_nsec >= until) return true;
    const timespec step{0, 10'000'000};
    nanosleep(&step, nullptr);
  }
}

int doGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  CUT_CHECK;
  const int done = fi != nullptr ? fstat(static_cast<int>(fi->fh), st)
                                 : fstatat(state.backing, relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW);
  if (done != 0) return -errno;
  st->st_ino = idOf(st->st_ino);
  return 0;
}

int doReadlink(const char* path, char* buffer, size_t size) {
  CUT_CHECK;
  const ssize_t length = readlinkat(state.backing, relative(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int doMknod(const char* path, mode_t mode, dev_t rdev) {
  CUT_CHECK;
  if (mknodat(state.backing, relative(path).c_str(), mode, rdev) != 0) return -errno;
  takeOwnership(path);
  namesChanged(path);
  return 0;
}

int doMkdir(const char* path, mode_t mode) {
  CUT_CHECK;
  if (mkdirat(state.backing, relative(path).c_str(), mode) != 0) return -errno;
  takeOwnership(path);
  namesChanged(path);
  return 0;
}

int doUnlink(const char* path) {
  CUT_CHECK;
  const std::string rel = relative(path);
  struct stat st {};
  const bool known = fstatat(state.backing, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (unlinkat(state.backing, rel.c_str(), 0) != 0) return -errno;
  if (known && st.st_nlink <= 1) state.ids.erase(st.st_ino);
  namesChanged(path);
  return 0;
}

int doRmdir(const char* path) {
  CUT_CHECK;
  const std::string rel = relative(path);
  struct stat st {};
  const bool known = fstatat(state.backing, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (unlinkat(state.backing, rel.c_str(), AT_REMOVEDIR) != 0) return -errno;
  if (known) state.ids.erase(st.st_ino);
  namesChanged(path);
  return 0;
}

int doSymlink(const char* target, const char* path) {
  CUT_CHECK;
  if (symlinkat(target, state.backing, relative(path).c_str()) != 0) return -errno;
  takeOwnership(path);
  namesChanged(path);
  return 0;
}

int doRename(const char* from, const char* to, unsigned int flags) {
  CUT_CHECK;
  const std::string target = relative(to);
  struct stat replaced {};
  const bool replacing =
      !(flags & RENAME_EXCHANGE) && fstatat(state.backing, target.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0;
  if (renameat2(state.backing, relative(from).c_str(), state.backing, target.c_str(), flags) != 0) return -errno;
  if (replacing && (S_ISDIR(replaced.st_mode) || replaced.st_nlink <= 1)) state.ids.erase(replaced.st_ino);
  namesChanged(from);
  namesChanged(to);
  return 0;
}

int doLink(const char* from, const char* to) {
  CUT_CHECK;
  if (linkat(state.backing, relative(from).c_str(), state.backing, relative(to).c_str(), 0) != 0) return -errno;
  namesChanged(to);
  return 0;
}

int doChmod(const char* path, mode_t mode, fuse_file_info* fi) {
  CUT_CHECK;
  if (fi != nullptr) return result(fchmod(static_cast<int>(fi->fh), mode));
  return result(fchmodat(state.backing, relative(path).c_str(), mode, 0));
}

int doChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  CUT_CHECK;
  if (fi != nullptr) return result(fchown(static_cast<int>(fi->fh), uid, gid));
  return result(fchownat(state.backing, relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int doTruncate(const char* path, off_t size, fuse_file_info* fi) {
  CUT_CHECK;
  int fd =
      fi != nullptr ? static_cast<int>(fi->fh) : openat(state.backing, relative(path).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int done = ftruncate(fd, size) == 0 ? 0 : -errno;
  if (done == 0) noteWritten(fd);
  if (fi == nullptr) close(fd);
  return done;
}

int doUtimens(const char* path, const struct timespec times[2], fuse_file_info* fi) {
  CUT_CHECK;
  if (fi != nullptr) return result(futimens(static_cast<int>(fi->fh), times));
  return result(utimensat(state.backing, relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int doCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  CUT_CHECK;
  const int fd = openat(state.backing, relative(path).c_str(), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<std::uint64_t>(fd);
  takeOwnership(path);
  namesChanged(path);
  return 0;
}

int doOpen(const char* path, fuse_file_info* fi) {
  CUT_CHECK;
  const int fd = openat(state.backing, relative(path).c_str(), fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<std::uint64_t>(fd);
  if (fi->flags & O_TRUNC) noteWritten(fd);
  return 0;
}

int doRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  CUT_CHECK;
  const ssize_t got = pread(static_cast<int>(fi->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int doWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  CUT_CHECK;
  const ssize_t put = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  if (put < 0) return -errno;
  noteWritten(static_cast<int>(fi->fh), static_cast<std::uint64_t>(put));
  return static_cast<int>(put);
}

int doStatfs(const char*, struct statvfs* st) {
  CUT_CHECK;
  return result(fstatvfs(state.backing, st));
}

int doRelease(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int doFsync(const char*, int, fuse_file_info* fi) {
  if (!slowDisk(static_cast<int>(fi->fh))) return -EIO;
  CUT_CHECK;
  syncFile(static_cast<int>(fi->fh));
  countSync("file");
  return 0;
}

int doOpendir(const char* path, fuse_file_info* fi) {
  CUT_CHECK;
  const int fd = openat(state.backing, relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return -errno;
  }
  fi->fh = reinterpret_cast<std::uint64_t>(listing);
  return 0;
}

int doReaddir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
  CUT_CHECK;
  DIR* listing = reinterpret_cast<DIR*>(fi->fh);
  rewinddir(listing);
  while (dirent* entry = readdir(listing)) {
    struct stat st {};
    st.st_ino = idOf(entry->d_ino);
    st.st_mode = static_cast<mode_t>(entry->d_type) << 12;
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int doReleasedir(const char*, fuse_file_info* fi) {
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int doFsyncdir(const char*, int, fuse_file_info* fi) {
  CUT_CHECK;
  syncFolder(openat(dirfd(reinterpret_cast<DIR*>(fi->fh)), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  countSync("folder");
  return 0;
}

int doFallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi) {
  CUT_CHECK;
  if (fallocate(static_cast<int>(fi->fh), mode, offset, length) != 0) return -errno;
  noteWritten(static_cast<int>(fi->fh));
  return 0;
}

void* doInit(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;
  config->nullpath_ok = 1;
  config->hard_remove = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

// What the disk holds at the mount: everything, as if just synced.
void learnTree(const std::string& rel) {
  syncFolder(rel);
  const int fd = openat(state.backing, rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fdopendir(fd);
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string child = rel == "." ? entry->d_name : rel + "/" + entry->d_name;
    struct stat st {};
    if (fstatat(state.backing, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) learnTree(child);
    if (S_ISREG(st.st_mode)) {
      const int file = openat(state.backing, child.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (file >= 0) {
        syncFile(file);
        close(file);
      }
    }
  }
  closedir(listing);
}

void removeTree(int folder) {
  DIR* listing = fdopendir(folder);
  rewinddir(listing);
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (unlinkat(folder, entry->d_name, 0) == 0) continue;
    const int child = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) removeTree(child);
    unlinkat(folder, entry->d_name, AT_REMOVEDIR);
  }
  closedir(listing);
}

void setMetadata(int folder, const char* name, const Node& node) {
  tell(fchownat(folder, name, node.uid, node.gid, AT_SYMLINK_NOFOLLOW), name);
  if (!S_ISLNK(node.mode)) tell(fchmodat(folder, name, node.mode & 07777, 0), name);
}

// Lays out the folder `id` as the disk holds it; a node with two names gets
// a hard link.
void layOut(int folder, std::uint64_t id, std::map<std::uint64_t, std::pair<int, std::string>>& placed) {
  for (const auto& [name, childId] : state.disk[id].names) {
    const Node& node = state.disk[childId];
    if (const auto at = placed.find(childId); at != placed.end() && !S_ISDIR(node.mode)) {
      tell(linkat(at->second.first, at->second.second.c_str(), folder, name.c_str(), 0), name.c_str());
      continue;
    }
    if (S_ISDIR(node.mode)) {
      mkdirat(folder, name.c_str(), 0700);
      const int child = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      keepId(child, kIdAttribute, childId);
      layOut(child, childId, placed);
    } else if (S_ISLNK(node.mode)) {
      tell(symlinkat(node.data.c_str(), folder, name.c_str()), name.c_str());
    } else if (S_ISREG(node.mode)) {
      std::string data = node.data;
      if (state.zeroTail && node.written && node.length > static_cast<off_t>(data.size()))
        data.resize(static_cast<std::size_t>(node.length), '\0');
      const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        if (!data.empty() && write(fd, data.data(), data.size()) < 0) std::perror(name.c_str());
        keepId(fd, kIdAttribute, childId);
        close(fd);
      }
    } else {
      mknodat(folder, name.c_str(), node.mode, node.rdev);
    }
    setMetadata(folder, name.c_str(), node);
    placed[childId] = {folder, name};
  }
}

void cutHandler(int) {
  if (!powerCut) clock_gettime(CLOCK_MONOTONIC, &cutTime);
  powerCut = 1;
  if (session != nullptr) fuse_session_exit(session);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--strict") state.strict = true;
    else if (option == "--zero-tail") state.zeroTail = true;
    else if (option == "--new-inodes") state.newInodes = true;
    else if (option == "--cut-after-sync" && i + 1 < argc) state.cutAfterSync = std::stol(argv[++i]);
    else if (option == "--slow-sync" && i + 1 < argc) state.syncRate = std::stoull(argv[++i]);
    else paths.push_back(option);
  }
  if (paths.size() != 2) {
    std::fprintf(stderr,
                 "usage: omvi_crashfs [--strict] [--zero-tail] [--cut-after-sync N] [--slow-sync BYTES_PER_SECOND] "
                 "[--new-inodes] BACKING MOUNTPOINT\n");
    return 2;
  }
  state.backing = open(paths[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state.backing < 0) {
    std::perror(paths[0].c_str());
    return 1;
  }
  if (const std::uint64_t next = keptId(state.backing, kNextIdAttribute)) state.nextId = next;
  // The numbers handed out next are new to every file.
  if (!state.newInodes) adoptIds(dup(state.backing));
  learnTree(".");
  struct stat root {};
  fstat(state.backing, &root);
  state.rootId = idOf(root.st_ino);

  fuse_operations ops{};
  ops.getattr = doGetattr;
  ops.readlink = doReadlink;
  ops.mknod = doMknod;
  ops.mkdir = doMkdir;
  ops.unlink = doUnlink;
  ops.rmdir = doRmdir;
  ops.symlink = doSymlink;
  ops.rename = doRename;
  ops.link = doLink;
  ops.chmod = doChmod;
  ops.chown = doChown;
  ops.truncate = doTruncate;
  ops.open = doOpen;
  ops.read = doRead;
  ops.write = doWrite;
  ops.statfs = doStatfs;
  ops.release = doRelease;
  ops.fsync = doFsync;
  ops.opendir = doOpendir;
  ops.readdir = doReaddir;
  ops.releasedir = doReleasedir;
  ops.fsyncdir = doFsyncdir;
  ops.init = doInit;
  ops.create = doCreate;
  ops.utimens = doUtimens;
  ops.fallocate = doFallocate;

  // Modes are checked by the kernel, for every user.
  char* fuseArgv[] = {argv[0], const_cast<char*>("-o"),
                      const_cast<char*>("default_permissions,allow_other,fsname=omvi_crashfs"), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (fs == nullptr || fuse_mount(fs, paths[1].c_str()) != 0) return 1;
  session = fuse_get_session(fs);
  fuse_set_signal_handlers(session);
  struct sigaction cut {};
  cut.sa_handler = cutHandler;
  sigemptyset(&cut.sa_mask);
  sigaction(SIGUSR1, &cut, nullptr);
  std::printf("mounted\n");
  std::fflush(stdout);

  // A slow sync must not hold up the calls on other files.
  if (state.syncRate != 0) fuse_loop_mt(fs, 0);
  else fuse_loop(fs);
  fuse_remove_signal_handlers(session);
  fuse_unmount(fs);
  fuse_destroy(fs);
  if (powerCut) {
    removeTree(dup(state.backing));
    std::map<std::uint64_t, std::pair<int, std::string>> placed;
    layOut(state.backing, state.rootId, placed);
    keepId(state.backing, kIdAttribute, state.rootId);
    keepId(state.backing, kNextIdAttribute, state.nextId);
    std::printf("cut at %lld\nsurvived\n", static_cast<long long>(cutTime.tv_sec) * 1000000000LL + cutTime.tv_nsec);
  } else {
    std::printf("unmounted\n");
  }
  std::fflush(stdout);
  return 0;
}
