#include "text/TextBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "system/SharedBytes.h"
#include "tests/unit/text/TextExpectations.h"
#include "text/TextSelection.h"

namespace {

using namespace std::string_literals;

TEST(TextBufferIndex, MixedBreaksEachCountOnce) {
  const std::string cases[] = {
      "",
      "abc",
      "a\r\nb",
      "a\nb\rc\r\nd",
      "\n\r",         // LF CR: two breaks
      "\r\r\n\n",     // CR, CR LF, LF
      "end\r",        // a CR at the very end is a break
      "x\0y\r\n\0"s,  // NUL is an ordinary byte
      "\xE4\xF6\xFC\x80\r\n\xFF",
      "a\tb\r\n\t\t\r1234567\t8\n12345678\t",  // TABs to the next stop, a whole one from a stop
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectMatches(Holding(text), text);
  }
}

TEST(TextBufferIndex, SameIndexWhateverTheAppendsSplit) {
  const std::string text = "ab\r\ncd\ref\n\rg\r\r\n\0h\t\ti\r"s;
  for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
      TextBuffer buffer;
      buffer.Append(text.substr(0, cut1));
      buffer.Append(text.substr(cut1, cut2 - cut1));
      buffer.Append(text.substr(cut2));
      SCOPED_TRACE(testing::Message() << "cuts " << cut1 << ", " << cut2);
      ExpectMatches(buffer, text);
    }
  }
}

// The buffer keeps its bytes in blocks of 64 KiB; a CR LF must stay one break
// wherever it falls against a block's end, however the text arrived.
TEST(TextBufferIndex, BreaksAtBlockBoundaries) {
  const std::size_t block = std::size_t{64} << 10;
  for (std::size_t at = block - 3; at <= block + 2; ++at) {
    const std::string text = std::string(at, 'x') + "\r\n" + std::string(100, 'y') + "\r";
    SCOPED_TRACE(testing::Message() << "CR at " << at);
    ExpectMatches(Holding(text), text);

    TextBuffer split;  // CR and LF in different appends
    split.Append(text.substr(0, at + 1));
    split.Append(text.substr(at + 1));
    ExpectMatches(split, text);

    TextBuffer bytewise;
    for (std::size_t i = 0; i < text.size(); i += 997) bytewise.Append(text.substr(i, 997));
    ExpectMatches(bytewise, text);
  }
}

// An edit that puts a CR before an LF at a block's edge joins them.
TEST(TextBufferIndex, EditsJoiningBreaksAtBlockBoundaries) {
  const std::size_t block = std::size_t{64} << 10;
  for (std::size_t at = block - 2; at <= block + 1; ++at) {
    std::string text = std::string(at, 'x') + "\rZ\n" + std::string(block, 'y');
    TextBuffer buffer = Holding(text);
    TextSelection selection(buffer);
    selection.SetCaret(at + 1);
    selection.Delete(TextSelection::Direction::Forward);  // the Z between CR and LF
    text.erase(at + 1, 1);
    SCOPED_TRACE(testing::Message() << "CR at " << at);
    ExpectMatches(buffer, text);
    EXPECT_EQ(selection.Caret(), at + 2);  // past the pair, not inside it
  }
}

// Long lines across blocks, with TABs in some blocks only: widths stay right
// when loaded, when arriving in pieces, and when an edit brings a TAB into a
// block that had none.
TEST(TextBufferIndex, WidthsOfLongLinesWithTabs) {
  const std::size_t block = std::size_t{64} << 10;
  std::string text = std::string(block + 5, 'x') + "\t" + std::string(block, 'y') + "\r\n";
  for (int i = 0; i < 20000; ++i) text += "ab\t";
  text += std::string(block, 'z');
  ExpectMatches(Holding(text), text);

  TextBuffer pieces;
  for (std::size_t i = 0; i < text.size(); i += 997) pieces.Append(text.substr(i, 997));
  ExpectMatches(pieces, text);

  TextSelection selection(pieces);
  selection.SetCaret(text.size() - 3);
  selection.ReplaceSelection("\t");
  pieces.Append("\tend");
  text = text.substr(0, text.size() - 3) + "\t" + text.substr(text.size() - 3) + "\tend";
  ExpectMatches(pieces, text);
}

// Received bytes are kept where they arrived. Wherever a block ends, and
// whether the LF that completes a CR arrives in the same memory or in new
// memory, the text, its index and its widths are those of the bytes, and a
// snapshot keeps what it was taken with while the text grows and is edited.
TEST(TextBufferAppend, SharedBytesAtBlockEdges) {
  const std::size_t block = std::size_t{64} << 10;
  for (const bool sameMemory : {true, false}) {
    for (std::size_t at = block - 3; at <= block + 2; ++at) {
      const std::string text = std::string(at, 'x') + "\r\n\ty\r\n" + std::string(100, 'z') + "\tw\r";
      SCOPED_TRACE(testing::Message() << "CR at " << at << (sameMemory ? ", one chunk" : ", a new chunk for the LF"));
      auto chunk = std::make_unique<ByteChunk>(text.size());
      auto receive = [&](std::string_view bytes) {
        if (chunk->Room() < bytes.size()) chunk = std::make_unique<ByteChunk>(bytes.size());
        bytes.copy(chunk->Free(), bytes.size());
        return chunk->Publish(bytes.size());
      };
      TextBuffer buffer;
      buffer.Append(receive(std::string_view(text).substr(0, 7)));
      buffer.Append(receive(std::string_view(text).substr(7, at + 1 - 7)));
      const TextSnapshot snapshot = buffer.Snapshot();
      if (!sameMemory) chunk = std::make_unique<ByteChunk>(text.size());
      buffer.Append(receive(std::string_view(text).substr(at + 1, 5)));
      buffer.Append(receive(std::string_view(text).substr(at + 6)));
      ExpectMatches(buffer, text);
      TextSelection(buffer).ReplaceRange(at - 2, 4, "\t");
      std::string held;
      for (const std::string_view piece : snapshot.pieces) held += piece;
      EXPECT_EQ(held, text.substr(0, at + 1));
    }
  }
}

}  // namespace
