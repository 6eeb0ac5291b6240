/* A C file that includes the C++ header: its compile must fail with the header's one
 * #error and nothing else. */
#include "zellog.h"

int main(void)
{
    return 0;
}
