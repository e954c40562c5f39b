/* wordfreq.h - declarations of the word counter */
#ifndef WORDFREQ_H
#define WORDFREQ_H

/* Joins the reader, the table and main; a MAXWORD buffer holds 63 characters and the NUL. */
#define MAXWORD 64
#define TABSIZE 211

struct entry {
    char *word;
    long count;
    struct entry *next;
};

int  get_word(FILE *fp, char *buf, int size);
void table_add(const char *word);
int  table_size(void);
void table_print(FILE *out, int limit);

#endif
