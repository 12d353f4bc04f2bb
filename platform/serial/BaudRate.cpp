// Arbitrary baud rates (the surface boards run at 102400, which the
// classic speed table lacks) go through the kernel's termios2 interface.
// It lives in its own file because its header clashes with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace serial {

bool SetCustomBaudRate(int fd, int baudRate) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~CBAUD;
  t.c_cflag |= BOTHER;
  t.c_ispeed = static_cast<speed_t>(baudRate);
  t.c_ospeed = static_cast<speed_t>(baudRate);
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace serial
