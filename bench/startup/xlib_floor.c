/* xlib-floor: the least an X program can do to show a window with content,
 * as the floor of the start-up benchmark: one connection, one window the size
 * of the challenge window, one filled rectangle on each expose, no toolkit,
 * no fonts. It runs until it is killed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  const int screen = DefaultScreen(dpy);
  const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 286, 162, 0,
                                       BlackPixel(dpy, screen), WhitePixel(dpy, screen));
  /* The probe tells its windows from others' by this property. */
  const long pid = (long)getpid();
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  (const unsigned char*)&pid, 1);
  XSelectInput(dpy, w, ExposureMask);
  XMapWindow(dpy, w);
  const GC gc = XCreateGC(dpy, w, 0, NULL);
  XSetForeground(dpy, gc, BlackPixel(dpy, screen));
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == Expose && e.xexpose.count == 0) {
      XFillRectangle(dpy, w, gc, 3, 25, 280, 104);
      XFlush(dpy);
    }
  }
}
