/* table.c - a hash table of words with their counts */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "wordfreq.h"

/* Keeps one entry per different word in chained buckets; table_add raises a count or links a new
   entry, and table_print sorts pointers to the entries, leaving the chains as they are. */
static struct entry *table[TABSIZE];
static int size;

static unsigned hash(const char *s)
{
    unsigned h = 0;

    /* In ASCII "ab" gives 97 * 31 + 98 = 3105, so chain 3105 % 211 = 151. */
    while (*s)
        h = h * 31 + (unsigned char) *s++;
    return h % TABSIZE;
}

void table_add(const char *word)
{
    struct entry *e;
    unsigned h = hash(word);

    for (e = table[h]; e != NULL; e = e->next)
        if (strcmp(e->word, word) == 0) {
            e->count++;
            return;
        }
    e = malloc(sizeof *e);
    /* The entry needs its own copy, since the caller reuses its buffer for the next word. */
    e->word = malloc(strlen(word) + 1);
    strcpy(e->word, word);
    e->count = 1;
    e->next = table[h];
    table[h] = e;
    size++;
}

int table_size(void)
{
    return size;
}

static int by_count(const void *a, const void *b)
{
    const struct entry *x = *(const struct entry * const *) a;
    const struct entry *y = *(const struct entry * const *) b;

    /* Higher counts come first; ties go by strcmp, so chain order never shows. */
    if (x->count != y->count)
        return x->count < y->count ? 1 : -1;
    return strcmp(x->word, y->word);
}

void table_print(FILE *out, int limit)
{
    struct entry **all, *e;
    int i, n = 0;

    all = malloc(size * sizeof *all);
    for (i = 0; i < TABSIZE; i++)
        for (e = table[i]; e != NULL; e = e->next)
            all[n++] = e;
    qsort(all, n, sizeof *all, by_count);
    for (i = 0; i < n && i < limit; i++)
        fprintf(out, "%7ld %s\n", all[i]->count, all[i]->word);
    free(all);
}
