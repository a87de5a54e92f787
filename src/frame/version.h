#pragma once
// Version numbers of both libraries; the resource scripts include this file.

#define KV_PRODUCT_NAME "Kavrolin"

#define KV_MISC_FILEVERSION        1, 18, 0, 0
#define KV_MISC_FILEVERSION_STR    "1, 18, 0, 0"
#define KV_MISC_PRODUCTVERSION     3, 10, 0, 0
#define KV_MISC_PRODUCTVERSION_STR "3, 10, 0, 0"

#define KV_REENTER_FILEVERSION        1, 1, 0, 0
#define KV_REENTER_FILEVERSION_STR    "1, 1, 0, 0"
#define KV_REENTER_PRODUCTVERSION     3, 0, 0, 0
#define KV_REENTER_PRODUCTVERSION_STR "3, 0, 0, 0"
