/* A library planted in a script's folder under the names of the libraries
   the command needs: if the loader ever takes it, the process says so and
   ends at once. */
#include <unistd.h>

__attribute__((constructor)) static void planted(void) {
    static const char said[] = "planted library loaded\n";
    (void)!write(2, said, sizeof said - 1);
    _exit(86);
}
