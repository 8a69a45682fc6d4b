// Runs a program with its standard error on a terminal of its own, whose output goes to a file:
//   terminal_log LOG PROGRAM [ARGUMENTS...]
// The program takes this process's place (its id is the one its starter knows, so signals reach
// it), and logs as it does on a terminal (its log goes to standard error only there); a child
// copies what it writes to LOG, flushed line by line, until the program has ended, a kill too.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: terminal_log LOG PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    int terminal = -1, program = -1;
    if (openpty(&terminal, &program, NULL, NULL, NULL) != 0) {
        perror("terminal_log: openpty");
        return 1;
    }
    const pid_t copier = fork();
    if (copier < 0) {
        perror("terminal_log: fork");
        return 1;
    }
    if (copier == 0) {
        close(program);
        const int log = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        char bytes[4096];
        ssize_t n;
        while ((n = read(terminal, bytes, sizeof bytes)) > 0)
            if (log >= 0 && write(log, bytes, (size_t)n) < 0) break;
        _exit(0);
    }
    close(terminal);
    dup2(program, STDERR_FILENO);
    close(program);
    execv(argv[2], argv + 2);
    perror("terminal_log: exec");
    return 127;
}
