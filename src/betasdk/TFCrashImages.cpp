/*
 * Keeps a static table of the loaded ELF images and answers address questions from it. The
 * snapshot walks the loader's list once and fills one record per image with its load bias, segment
 * ranges, build ID and path. Later lookups read only that table and, for names, the image's file
 * on disk. A snapshot must come first, because with an empty table no address belongs to an image.
 * Pointers handed out refer to table slots, which the next snapshot overwrites.
 */
#include "betasdk/TFCrashImages.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

#include "betasdk/TFCrashText.h"

namespace mv::betasdk {

namespace {

TFImageRecord images[kTFMaxImages];
size_t imageCount = 0;

using Ehdr = ElfW(Ehdr);
using Shdr = ElfW(Shdr);
using Sym = ElfW(Sym);
using Nhdr = ElfW(Nhdr);

void readBuildId(const dl_phdr_info* info, const ElfW(Phdr)& note, TFImageRecord& image) {
    const auto* p = reinterpret_cast<const uint8_t*>(info->dlpi_addr + note.p_vaddr);
    const uint8_t* end = p + note.p_memsz;
    // A note is a header, a name and a descriptor, the last two padded to four bytes: a size of 5
    // takes (5 + 3) & ~3 = 8. The bounds are tested before each part is used, so a truncated note
    // ends the walk without an ID.
    while (p + sizeof(Nhdr) <= end) {
        const auto* header = reinterpret_cast<const Nhdr*>(p);
        const uint8_t* name = p + sizeof(Nhdr);
        const uint8_t* desc = name + ((header->n_namesz + 3) & ~3u);
        if (desc + header->n_descsz > end) return;
        if (header->n_type == NT_GNU_BUILD_ID && header->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
            // A 20-byte ID keeps its first 16 bytes. A shorter one leaves the rest zero, as the
            // record was reset before the walk.
            const size_t n = header->n_descsz < 16 ? header->n_descsz : 16;
            std::memcpy(image.uuid, desc, n);
            image.hasUuid = true;
            return;
        }
        p = desc + ((header->n_descsz + 3) & ~3u);
    }
}

int addImage(dl_phdr_info* info, size_t, void*) {
    // A nonzero result stops dl_iterate_phdr, so images past the table's capacity are left out.
    if (imageCount == kTFMaxImages) return 1;
    TFImageRecord& image = images[imageCount];
    image = TFImageRecord{};
    image.slide = info->dlpi_addr;
    // Starts at the maximum so that the first loadable segment always lowers it.
    image.header = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_NOTE && !image.hasUuid) readBuildId(info, segment, image);
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = start + segment.p_memsz;
        if (start < image.header) image.header = start;
        if (end > image.end) image.end = end;
        // Segments beyond the capacity still widen header and end, but address lookups cannot find
        // them.
        if (image.segmentCount < kTFMaxSegments) {
            image.segmentExecutable[image.segmentCount] = (segment.p_flags & PF_X) != 0;
            image.segmentStart[image.segmentCount] = start;
            image.segmentEnd[image.segmentCount++] = end;
        }
    }
    // The count is not raised here, so the next image reuses this slot.
    if (image.segmentCount == 0) return 0;
    const char* name = info->dlpi_name;
    if (name == nullptr || name[0] == '\0') {
        // The executable has no name here; the one entry without a name and with segments is it.
        // (The vDSO has a name, "linux-vdso.so.1".)
        const ssize_t n = ::readlink("/proc/self/exe", image.path, sizeof image.path - 1);
        image.path[n > 0 ? n : 0] = '\0';
    } else {
        TFTextCursor path(image.path, sizeof image.path);
        path.append(name);
    }
    ++imageCount;
    return 0;
}

bool readAt(int fd, void* bytes, size_t n, off_t offset) {
    // A short read counts as failure; callers can rely on the whole structure being filled.
    return ::pread(fd, bytes, n, offset) == static_cast<ssize_t>(n);
}

// The section table entry of the given type, or false.
bool findSection(int fd, const Ehdr& elf, uint32_t type, Shdr& section) {
    for (unsigned i = 0; i < elf.e_shnum; ++i) {
        if (!readAt(fd, &section, sizeof section, off_t(elf.e_shoff + i * elf.e_shentsize))) return false;
        if (section.sh_type == type) return true;
    }
    return false;
}

// Best symbol of one table for the file address; answers whether one was found.
bool bestInTable(int fd, const Ehdr& elf, const Shdr& table, uintptr_t fileAddress, TFSymbol& symbol) {
    static Sym chunk[256];  // the crash path runs on one thread at a time
    Shdr strings;
    // A symbol table's sh_link is the index of the section with its names, so it is checked
    // against the section count before it is used as one.
    if (table.sh_link >= elf.e_shnum ||
        !readAt(fd, &strings, sizeof strings, off_t(elf.e_shoff + table.sh_link * elf.e_shentsize)))
        return false;
    // A table with another entry size is treated as empty, since the chunks are read as an array
    // of Sym.
    const size_t count = table.sh_entsize == sizeof(Sym) ? table.sh_size / sizeof(Sym) : 0;
    bool found = false;
    uintptr_t bestValue = 0;
    uint32_t bestName = 0;
    for (size_t first = 0; first < count; first += 256) {
        const size_t n = count - first < 256 ? count - first : 256;
        if (!readAt(fd, chunk, n * sizeof(Sym), off_t(table.sh_offset + first * sizeof(Sym)))) break;
        for (size_t i = 0; i < n; ++i) {
            const Sym& s = chunk[i];
            if (s.st_value == 0 || s.st_shndx == SHN_UNDEF || s.st_shndx >= SHN_LORESERVE) continue;
            const int type = ELF64_ST_TYPE(s.st_info);
            if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
            // For address 0x1450 and symbols at 0x1000, 0x1400 and 0x1800 this keeps 0x1400,
            // giving offset 0x50. The symbol's size is not consulted, so an address in a gap gets
            // the symbol before it.
            if (s.st_value > fileAddress || (found && s.st_value < bestValue)) continue;
            found = true;
            bestValue = s.st_value;
            bestName = s.st_name;
        }
    }
    if (!found) return false;
    // Reads as much as fits, usually past the name; the NUL in the string table ends it, and a
    // longer name is cut at 255 characters.
    const ssize_t n = ::pread(fd, symbol.name, sizeof symbol.name - 1, off_t(strings.sh_offset + bestName));
    symbol.name[n > 0 ? n : 0] = '\0';
    symbol.offset = fileAddress - bestValue;
    return true;
}

}  // namespace

void tf_snapshot_images() {
    imageCount = 0;
    dl_iterate_phdr(addImage, nullptr);
}

size_t tf_image_count() { return imageCount; }
const TFImageRecord& tf_image(size_t index) { return images[index]; }

// Ranges are half-open and tested per segment, so an address in a hole between two segments of an
// image belongs to none.
const TFImageRecord* tf_image_for_address(uintptr_t address) {
    for (size_t i = 0; i < imageCount; ++i)
        for (size_t s = 0; s < images[i].segmentCount; ++s)
            if (address >= images[i].segmentStart[s] && address < images[i].segmentEnd[s]) return &images[i];
    return nullptr;
}

bool tf_is_code_address(uintptr_t address) {
    for (size_t i = 0; i < imageCount; ++i)
        for (size_t s = 0; s < images[i].segmentCount; ++s)
            if (images[i].segmentExecutable[s] && address >= images[i].segmentStart[s] && address < images[i].segmentEnd[s])
                return true;
    return false;
}

void tf_lookup_symbol(uintptr_t address, TFSymbol& symbol) {
    symbol.name[0] = '\0';
    symbol.offset = 0;
    symbol.image = tf_image_for_address(address);
    if (symbol.image == nullptr) return;
    const int fd = ::open(symbol.image->path, O_RDONLY | O_CLOEXEC);
    if (fd == -1) return;
    Ehdr elf;
    Shdr table;
    // Symbol values in the file do not include the load bias, so it is taken off before the
    // comparison.
    const uintptr_t fileAddress = address - symbol.image->slide;
    // Sections are read as whole Shdr structures, so a file with another entry size is not
    // searched.
    if (readAt(fd, &elf, sizeof elf, 0) && std::memcmp(elf.e_ident, ELFMAG, SELFMAG) == 0 &&
        elf.e_shentsize == sizeof(Shdr)) {
        const bool found = (findSection(fd, elf, SHT_SYMTAB, table) && bestInTable(fd, elf, table, fileAddress, symbol)) ||
                           (findSection(fd, elf, SHT_DYNSYM, table) && bestInTable(fd, elf, table, fileAddress, symbol));
        if (!found) symbol.name[0] = '\0';
    }
    ::close(fd);
}

}  // namespace mv::betasdk
