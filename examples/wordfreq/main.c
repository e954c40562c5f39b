/* main.c - count the words of the named files */
#include <stdio.h>
#include <stdlib.h>
#include "wordfreq.h"

/* Adds each word of the named files, or of standard input when none is named, to one shared table,
   then prints the totals and the 20 most frequent words. */
static int count_file(FILE *fp)
{
    char word[MAXWORD];
    int n = 0;

    while (get_word(fp, word, MAXWORD) > 0) {
        table_add(word);
        n++;
    }
    return n;
}

int main(int argc, char *argv[])
{
    int i, total = 0;
    FILE *fp;

    if (argc < 2) {
        total = count_file(stdin);
    } else {
        for (i = 1; i < argc; i++) {
            /* A file that cannot be opened ends the run before any counts are printed. */
            if ((fp = fopen(argv[i], "r")) == NULL) {
                fprintf(stderr, "wordfreq: can't open %s\n", argv[i]);
                return EXIT_FAILURE;
            }
            total += count_file(fp);
            fclose(fp);
        }
    }
    printf("%d words, %d different\n", total, table_size());
    table_print(stdout, 20);
    return EXIT_SUCCESS;
}
