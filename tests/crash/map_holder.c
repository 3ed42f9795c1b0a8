/* A program that holds a file only through a shared mapping of it: it maps the file (its first
 * page, for reading and writing), closes its descriptor, says "mapped" on stdout, and keeps the
 * mapping until its input ends. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) return 1;
    void* page = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (page == MAP_FAILED) return 1;
    if (write(1, "mapped\n", 7) != 7) return 1;
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
    munmap(page, 4096);
    return 0;
}
