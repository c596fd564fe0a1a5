// Preloaded into a program under test: no thread can be created, as when a process has used up
// the threads it may have.

#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
}
