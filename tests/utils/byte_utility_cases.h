/*
 * The byte utilities' cases, one table for every host that calls them: the
 * native tests, the Windows tests, the C hosts (C89, and freestanding for the
 * MSVC-style one: data only, no library call), kvtool's tests and the
 * cross-build answers. Every expected value is written out.
 */
#ifndef KV_TESTS_BYTE_UTILITY_CASES_H
#define KV_TESTS_BYTE_UTILITY_CASES_H

/*
 * KVIncrement32 and KVDecrement32 on the first of four bytes (a 32-bit word
 * in little-endian order): only that byte changes, so there is no carry into
 * the next byte and no borrow from it.
 */
struct kv_step_case {
    const char *name;
    unsigned char before[4];
    unsigned char incremented[4];
    unsigned char decremented[4];
};

static const struct kv_step_case kv_step_cases[] = {
    {"zero", {0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}, {0xFF, 0x00, 0x00, 0x00}},
    {"0x7F", {0x7F, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x00}, {0x7E, 0x00, 0x00, 0x00}},
    {"0x80", {0x80, 0x00, 0x00, 0x00}, {0x81, 0x00, 0x00, 0x00}, {0x7F, 0x00, 0x00, 0x00}},
    /* 511 goes to 256, not 512 */
    {"511: no carry", {0xFF, 0x01, 0x00, 0x00}, {0x00, 0x01, 0x00, 0x00}, {0xFE, 0x01, 0x00, 0x00}},
    /* 256 goes to 511, not 255 */
    {"256: no borrow", {0x00, 0x01, 0x00, 0x00}, {0x01, 0x01, 0x00, 0x00}, {0xFF, 0x01, 0x00, 0x00}},
    {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0xFF, 0xFF, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
};
#define KV_STEP_CASE_COUNT (sizeof kv_step_cases / sizeof kv_step_cases[0])

/*
 * KVPadCharsToW: `count` bytes zero-extended to 16-bit units, NUL copied like
 * any byte, no terminator. A host fills the destination with KV_PAD_UNTOUCHED
 * first; every unit from `count` on must still hold it.
 */
/* Room a host gives the destination: every case's units and one more. */
#define KV_PAD_ROOM 5
#define KV_PAD_UNTOUCHED 0xBEEF

struct kv_pad_case {
    const char *name;
    unsigned count; /* at most KV_PAD_ROOM - 1 */
    unsigned char source[KV_PAD_ROOM];
    unsigned short widened[KV_PAD_ROOM]; /* zeros from `count` on */
};

static const struct kv_pad_case kv_pad_cases[] = {
    {"ASCII, NUL and high bytes", 4, {0x41, 0x00, 0xE9, 0xFF}, {0x0041, 0x0000, 0x00E9, 0x00FF}},
    {"0x7F and 0x80: zero-extended, not sign-extended", 2, {0x7F, 0x80, 0x00, 0x00}, {0x007F, 0x0080, 0, 0}},
    {"one byte", 1, {0x01, 0x00, 0x00, 0x00}, {0x0001, 0, 0, 0}},
    {"count 0", 0, {0x41, 0x42, 0x00, 0x00}, {0, 0, 0, 0}},
};
#define KV_PAD_CASE_COUNT (sizeof kv_pad_cases / sizeof kv_pad_cases[0])

#endif /* KV_TESTS_BYTE_UTILITY_CASES_H */
