// The line speed in bit/s as the Linux kernel holds it, custom speeds included.
#pragma once

unsigned KernelOutputSpeed(int fd);
