/* The sample product's program. It has no console of its own, so it greets through a file that the demo shows. */

#include <stdio.h>

int main(int argc, char** argv)
{
    char version[32] = "?";
    FILE* const installed = fopen("version.txt", "r");
    if (installed) {
        fgets(version, sizeof version, installed);
        fclose(installed);
    }

    FILE* const greeting = argc == 2 ? fopen(argv[1], "w") : NULL;
    if (!greeting)
        return 1;
    fprintf(greeting, "Hello from version %s, running as %s\n", version, argv[0]);
    return fclose(greeting) != 0;
}
