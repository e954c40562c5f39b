/* c */ x = 0x1F + 1e5; /*/ y */ char c = '\'';
#ifdef A
#include <a/b.h>
"multi
line" _u
