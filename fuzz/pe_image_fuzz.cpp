// The PE reader over arbitrary bytes, read as a file and as a mapped image.
// libFuzzer hands each input in a heap block of exactly its size, so ASan
// reports any read past the end; every name handed out must lie within the
// bytes and end before a NUL, the PDB path of a CodeView record too.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/pe_image.h"

namespace {

void CheckWithin(std::string_view name, const uint8_t* data, size_t size) {
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    if (p < data || name.size() >= size || p + name.size() >= data + size || p[name.size()] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const kv::PeLayout layout : {kv::PeLayout::File, kv::PeLayout::Mapped}) {
        const kv::PeImage image(data, size, layout);
        const auto check = [&](std::string_view name) { CheckWithin(name, data, size); };
        const kv::PeStatus exports = image.ForEachExportName(check);
        const kv::PeStatus imports = image.ForEachImportedDll(check);
        kv::PeCodeView view;
        const kv::PeStatus debug = image.ReadCodeView(view);
        if (view.present) check(view.pdb_path);
        if (view.present && debug != kv::PeStatus::Ok) std::abort();  // a record only from a whole directory
        // Headers that did not parse fail every walk the same way.
        if (image.status() != kv::PeStatus::Ok &&
            (exports != image.status() || imports != image.status() || debug != image.status())) {
            std::abort();
        }
    }
    return 0;
}
