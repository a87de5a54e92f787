/*
 * Long basE91 round trips for the C hosts (C89, no C run time needed): each
 * length from below the vector kernels' reach to several of their blocks,
 * random-looking and text-like bytes, through all four coders. The short
 * vectors of the hosts never reach the kernels; these do, at whatever level
 * the DLL runs (the test builds take KV_BASE91_ISA). 0 when every trip comes
 * back, else the number of the first failed check.
 */
#ifndef KV_BASE91_ROUND_TRIPS_H
#define KV_BASE91_ROUND_TRIPS_H

#include <kavrolin.h>

#define KV_TRIP_MAX 4096
/* Room that never fails: the text of KV_TRIP_MAX bytes, and its bytes. */
#define KV_TRIP_TEXT_ROOM KV_BASE91_ENCODE_MAX(KV_TRIP_MAX)
#define KV_TRIP_BYTE_ROOM KV_BASE91_DECODE_MAX(KV_TRIP_TEXT_ROOM)

static uint8_t kv_trip_data[KV_TRIP_MAX], kv_trip_back[KV_TRIP_BYTE_ROOM], kv_trip_back_w[KV_TRIP_BYTE_ROOM];
static char kv_trip_text[KV_TRIP_TEXT_ROOM];
static KVWCHAR kv_trip_wide[KV_TRIP_TEXT_ROOM];

static int kv_base91_round_trips(PFN_KVbasE91Encode encode, PFN_KVbasE91EncodeW encode_w,
                                 PFN_KVbasE91Decode decode, PFN_KVbasE91DecodeW decode_w) {
    static const uint32_t lengths[] = {1, 31, 32, 33, 100, 127, 128, 129, 255, 256, 257, 1000, 4095, 4096};
    unsigned kind, i;
    uint32_t k, n, seed = 12345;
    for (kind = 0; kind < 2; ++kind) {
        for (k = 0; k < KV_TRIP_MAX; ++k) {
            seed = seed * 1103515245u + 12345u;
            /* kind 0: every byte value; kind 1: lower-case text and spaces */
            kv_trip_data[k] = (uint8_t)(kind == 0 ? seed >> 24 : (seed >> 24) % 27 == 0 ? ' ' : 'a' + (seed >> 24) % 26);
        }
        for (i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
            int32_t chars, chars_w, bytes, bytes_w;
            n = lengths[i];
            chars = encode(kv_trip_text, KV_TRIP_TEXT_ROOM, kv_trip_data, n);
            chars_w = encode_w(kv_trip_wide, KV_TRIP_TEXT_ROOM, kv_trip_data, n);
            if (chars <= 0 || chars != chars_w) return 100 + (int)i;
            for (k = 0; k < (uint32_t)chars; ++k)
                if ((unsigned char)kv_trip_text[k] != kv_trip_wide[k]) return 120 + (int)i;
            bytes = decode(kv_trip_back, KV_TRIP_BYTE_ROOM, kv_trip_text, (uint32_t)chars);
            bytes_w = decode_w(kv_trip_back_w, KV_TRIP_BYTE_ROOM, kv_trip_wide, (uint32_t)chars);
            if (bytes != (int32_t)n || bytes_w != (int32_t)n) return 140 + (int)i;
            for (k = 0; k < n; ++k)
                if (kv_trip_back[k] != kv_trip_data[k] || kv_trip_back_w[k] != kv_trip_data[k]) return 160 + (int)i;
        }
    }
    return 0;
}

#endif
