/*
 * A stand-in for KavrolinMisc.dll that mono loads on Linux
 * (libKavrolinMisc.so beside the test program), for csharp_wrappers.cs.
 * Each codec export copies its input (one byte to one 16-bit unit and back
 * for the basE91 ones) when the capacity allows, and answers -1 when not;
 * it never writes more than the capacity it is given. StubCalls counts the
 * calls that reached it, StubLastCapacity tells the last capacity.
 */
#include <stdint.h>
#include <string.h>

static int calls;
static int32_t last_capacity;

int StubCalls(void) { return calls; }
int32_t StubLastCapacity(void) { return last_capacity; }

static int32_t copy_bytes(void *dest, uint32_t capacity, const void *source, uint32_t n) {
    ++calls;
    last_capacity = (int32_t)capacity;
    if (n > capacity) return -1;
    memcpy(dest, source, n);
    return (int32_t)n;
}

int32_t KVCompress(void *dest, uint32_t capacity, const void *source, uint32_t n) {
    return copy_bytes(dest, capacity, source, n);
}

int32_t KVUncompress(void *dest, uint32_t capacity, const void *source, uint32_t n) {
    return copy_bytes(dest, capacity, source, n);
}

uint32_t KVCompressBound(uint32_t n) {
    ++calls;
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
}

int32_t KVbasE91EncodeW(uint16_t *dest, int32_t capacity, const void *source, uint32_t n) {
    uint32_t i;
    ++calls;
    last_capacity = capacity;
    if (capacity < 0 || n > (uint32_t)capacity) return -1;
    for (i = 0; i < n; ++i) dest[i] = ((const uint8_t *)source)[i];
    return (int32_t)n;
}

int32_t KVbasE91DecodeW(uint8_t *dest, int32_t capacity, const uint16_t *source, uint32_t n) {
    uint32_t i;
    ++calls;
    last_capacity = capacity;
    if (capacity < 0 || n > (uint32_t)capacity) return -1;
    for (i = 0; i < n; ++i) dest[i] = (uint8_t)source[i];
    return (int32_t)n;
}

void KVPadCharsToW(uint16_t *dest, const uint8_t *source, uint32_t count) {
    uint32_t i;
    ++calls;
    for (i = 0; i < count; ++i) dest[i] = source[i];
}
