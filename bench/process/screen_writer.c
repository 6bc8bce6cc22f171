/* The reference for the start-up figure: a C program that writes to its terminal the bytes a
   call wrote to its screen up to the grid menu (screen.bin in its working directory), then waits
   for its end as the call does. */
#include <fcntl.h>
#include <unistd.h>

int main(void) {
  static char screen[1 << 16];
  int fd = open("screen.bin", O_RDONLY);
  ssize_t n = fd >= 0 ? read(fd, screen, sizeof screen) : -1;
  if (n <= 0) return 1;
  for (ssize_t at = 0; at < n;) {
    ssize_t w = write(1, screen + at, (size_t)(n - at));
    if (w <= 0) return 1;
    at += w;
  }
  char b;
  while (read(0, &b, 1) > 0) {
  }
  return 0;
}
