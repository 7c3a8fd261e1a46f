/* Preloaded into a program under test (LD_PRELOAD), this gives every datagram socket it binds the
 * option that lets sockets share a port, SO_REUSEADDR, before the bind. A test on the same PC
 * can then receive on the port that the program sends from (rFactor 2's sends from the
 * simulator's port), as a simulator on another machine would. A socket without the option,
 * anywhere, still keeps the port to itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/socket.h>

int bind(int fd, const struct sockaddr* address, socklen_t length) {
    static int (*next_bind)(int, const struct sockaddr*, socklen_t);
    if (!next_bind) next_bind = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    return next_bind(fd, address, length);
}
