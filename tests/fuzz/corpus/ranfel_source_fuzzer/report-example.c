/* A tiny source whose macro is defined once and used once. */
#define MAX 10
int main() { char *s = "hi"; return MAX; }
