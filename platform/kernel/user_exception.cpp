// The class library's user exception: the load failure that unwinds from a
// reader's error hook to the reader's guard.
#include "platform/kernel/kernel.h"

void AfxThrowUserException() { throw CUserException(); }
