/* The sources of wordfreq, listed in this order. */
main.c
words.c
table.c
