/* words.c - read one word (letters and apostrophes) at a time */
#include <stdio.h>
#include <ctype.h>
#include "wordfreq.h"

int get_word(FILE *fp, char *buf, int size)
{
    int c, len = 0;

    while ((c = getc(fp)) != EOF && !isalpha(c))
        ;
    while (c != EOF && (isalpha(c) || c == '\'')) {
        if (len < size - 1)
            buf[len++] = (char) tolower(c);
        c = getc(fp);
    }
    buf[len] = '\0';
    return len;
}
