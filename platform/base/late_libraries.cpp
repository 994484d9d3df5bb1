// The outside libraries only some processes need (libxml2 for PrintTicket
// documents, libcrypto for the CryptoAPI's hashes and random bytes, FreeType
// for glyphs, libpng for bitmap files), loaded by name on the first call of
// one of their functions. The library is not linked against them: a process
// that never uses one (a short tool listing a printer's options, say) does
// not pay for loading and relocating it and the libraries it needs in turn,
// which otherwise make up most of such a process's start-up time.
//
// Each function here has the name and the declaration of the library's own
// and forwards to it. They are hidden, so only this library's calls come here,
// except FreeType's, whose header marks them exported: a program that links
// FreeType itself may reach it through these, which forward to the same
// loaded library.
// A library that cannot be loaded ends the process with a message, as the
// loader did when it was linked.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#pragma GCC visibility push(hidden)
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>
#include <png.h>

static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto.so.3 goes with the OpenSSL 3 headers");
static_assert(PNG_LIBPNG_VER_SONUM == 16, "libpng16.so.16 goes with the libpng 1.6 headers");

namespace {

struct Library {
    const char* soname;
    void* handle;
};

Library gXml{"libxml2.so.2", nullptr};
Library gCrypto{"libcrypto.so.3", nullptr};
Library gFreeType{"libfreetype.so.6", nullptr};
Library gPng{"libpng16.so.16", nullptr};

[[noreturn]] void Missing(const char* what, const char* why) {
    std::fprintf(stderr, "qzplatform: %s cannot be loaded: %s\n", what, why ? why : "unknown");
    std::abort();
}

// The address of `name` in `library`, loading it on first use (kept loaded
// for the life of the process, as a linked library would be).
void* Symbol(Library& library, const char* name) {
    void* handle = __atomic_load_n(&library.handle, __ATOMIC_ACQUIRE);
    if (handle == nullptr) {
        handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) Missing(library.soname, dlerror());
        __atomic_store_n(&library.handle, handle, __ATOMIC_RELEASE);
    }
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) Missing(name, dlerror());
    return symbol;
}

// The library's function `name` of the type `F`, looked up once.
template <class F>
F Bound(Library& library, const char* name, F& slot) {
    F function = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (function == nullptr) {
        function = reinterpret_cast<F>(Symbol(library, name));
        __atomic_store_n(&slot, function, __ATOMIC_RELEASE);
    }
    return function;
}

}  // namespace

#define QZ_LATE(library, name, ...)           \
    static decltype(&::name) bound = nullptr; \
    return Bound(library, #name, bound)(__VA_ARGS__)

extern "C" {

// ---------------------------------------------------------------- libxml2

static void ForwardXmlFree(void* memory) {
    static xmlFreeFunc* real = nullptr;
    xmlFreeFunc* function = __atomic_load_n(&real, __ATOMIC_ACQUIRE);
    if (function == nullptr) {
        function = static_cast<xmlFreeFunc*>(Symbol(gXml, "xmlFree"));
        __atomic_store_n(&real, function, __ATOMIC_RELEASE);
    }
    (*function)(memory);
}
xmlFreeFunc xmlFree = ForwardXmlFree;

xmlNodePtr xmlAddChild(xmlNodePtr parent, xmlNodePtr cur) {
    QZ_LATE(gXml, xmlAddChild, parent, cur);
}
void xmlDocDumpMemoryEnc(xmlDocPtr doc, xmlChar** mem, int* size, const char* encoding) {
    QZ_LATE(gXml, xmlDocDumpMemoryEnc, doc, mem, size, encoding);
}
xmlNodePtr xmlDocGetRootElement(const xmlDoc* doc) {
    QZ_LATE(gXml, xmlDocGetRootElement, doc);
}
xmlNodePtr xmlDocSetRootElement(xmlDocPtr doc, xmlNodePtr root) {
    QZ_LATE(gXml, xmlDocSetRootElement, doc, root);
}
xmlChar* xmlEncodeSpecialChars(const xmlDoc* doc, const xmlChar* input) {
    QZ_LATE(gXml, xmlEncodeSpecialChars, doc, input);
}
void xmlFreeDoc(xmlDocPtr cur) {
    QZ_LATE(gXml, xmlFreeDoc, cur);
}
void xmlFreeNode(xmlNodePtr cur) {
    QZ_LATE(gXml, xmlFreeNode, cur);
}
xmlDocPtr xmlNewDoc(const xmlChar* version) {
    QZ_LATE(gXml, xmlNewDoc, version);
}
xmlNodePtr xmlNewDocNode(xmlDocPtr doc, xmlNsPtr ns, const xmlChar* name, const xmlChar* content) {
    QZ_LATE(gXml, xmlNewDocNode, doc, ns, name, content);
}
xmlNsPtr xmlNewNs(xmlNodePtr node, const xmlChar* href, const xmlChar* prefix) {
    QZ_LATE(gXml, xmlNewNs, node, href, prefix);
}
xmlChar* xmlNodeGetContent(const xmlNode* cur) {
    QZ_LATE(gXml, xmlNodeGetContent, cur);
}
xmlChar* xmlNodeListGetString(xmlDocPtr doc, const xmlNode* list, int inLine) {
    QZ_LATE(gXml, xmlNodeListGetString, doc, list, inLine);
}
void xmlNodeSetContent(xmlNodePtr cur, const xmlChar* content) {
    QZ_LATE(gXml, xmlNodeSetContent, cur, content);
}
xmlDocPtr xmlReadMemory(const char* buffer, int size, const char* URL, const char* encoding,
                        int options) {
    QZ_LATE(gXml, xmlReadMemory, buffer, size, URL, encoding, options);
}
xmlNsPtr xmlSearchNs(xmlDocPtr doc, xmlNodePtr node, const xmlChar* nameSpace) {
    QZ_LATE(gXml, xmlSearchNs, doc, node, nameSpace);
}
xmlNsPtr xmlSearchNsByHref(xmlDocPtr doc, xmlNodePtr node, const xmlChar* href) {
    QZ_LATE(gXml, xmlSearchNsByHref, doc, node, href);
}
void xmlSetNs(xmlNodePtr node, xmlNsPtr ns) {
    QZ_LATE(gXml, xmlSetNs, node, ns);
}
xmlAttrPtr xmlSetNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar* name, const xmlChar* value) {
    QZ_LATE(gXml, xmlSetNsProp, node, ns, name, value);
}
void xmlUnlinkNode(xmlNodePtr cur) {
    QZ_LATE(gXml, xmlUnlinkNode, cur);
}

// ---------------------------------------------------------------- libcrypto

int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s) {
    QZ_LATE(gCrypto, EVP_DigestFinal_ex, ctx, md, s);
}
int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) {
    QZ_LATE(gCrypto, EVP_DigestInit_ex, ctx, type, impl);
}
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt) {
    QZ_LATE(gCrypto, EVP_DigestUpdate, ctx, d, cnt);
}
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) {
    QZ_LATE(gCrypto, EVP_MD_CTX_free, ctx);
}
EVP_MD_CTX* EVP_MD_CTX_new(void) {
    QZ_LATE(gCrypto, EVP_MD_CTX_new);
}
const EVP_MD* EVP_sha256(void) {
    QZ_LATE(gCrypto, EVP_sha256);
}
int RAND_bytes(unsigned char* buf, int num) {
    QZ_LATE(gCrypto, RAND_bytes, buf, num);
}

// ---------------------------------------------------------------- FreeType

FT_Error FT_Done_Face(FT_Face face) {
    QZ_LATE(gFreeType, FT_Done_Face, face);
}
FT_Error FT_Done_FreeType(FT_Library library) {
    QZ_LATE(gFreeType, FT_Done_FreeType, library);
}
FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong charcode) {
    QZ_LATE(gFreeType, FT_Get_Char_Index, face, charcode);
}
FT_Error FT_Init_FreeType(FT_Library* alibrary) {
    QZ_LATE(gFreeType, FT_Init_FreeType, alibrary);
}
FT_Error FT_Load_Glyph(FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags) {
    QZ_LATE(gFreeType, FT_Load_Glyph, face, glyph_index, load_flags);
}
FT_Error FT_New_Face(FT_Library library, const char* filepathname, FT_Long face_index,
                     FT_Face* aface) {
    QZ_LATE(gFreeType, FT_New_Face, library, filepathname, face_index, aface);
}
FT_Error FT_Outline_Decompose(FT_Outline* outline, const FT_Outline_Funcs* func_interface,
                              void* user) {
    QZ_LATE(gFreeType, FT_Outline_Decompose, outline, func_interface, user);
}
void FT_Outline_Transform(const FT_Outline* outline, const FT_Matrix* matrix) {
    QZ_LATE(gFreeType, FT_Outline_Transform, outline, matrix);
}
FT_Error FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode render_mode) {
    QZ_LATE(gFreeType, FT_Render_Glyph, slot, render_mode);
}
FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt pixel_width, FT_UInt pixel_height) {
    QZ_LATE(gFreeType, FT_Set_Pixel_Sizes, face, pixel_width, pixel_height);
}

// ---------------------------------------------------------------- libpng

png_infop png_create_info_struct(png_const_structrp png_ptr) {
    QZ_LATE(gPng, png_create_info_struct, png_ptr);
}
png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                    png_error_ptr error_fn, png_error_ptr warn_fn) {
    QZ_LATE(gPng, png_create_write_struct, user_png_ver, error_ptr, error_fn, warn_fn);
}
void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) {
    QZ_LATE(gPng, png_destroy_write_struct, png_ptr_ptr, info_ptr_ptr);
}
void png_init_io(png_structrp png_ptr, png_FILE_p fp) {
    QZ_LATE(gPng, png_init_io, png_ptr, fp);
}
void png_set_IHDR(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width,
                  png_uint_32 height, int bit_depth, int color_type, int interlace_method,
                  int compression_method, int filter_method) {
    QZ_LATE(gPng, png_set_IHDR, png_ptr, info_ptr, width, height, bit_depth, color_type,
            interlace_method, compression_method, filter_method);
}
jmp_buf* png_set_longjmp_fn(png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) {
    QZ_LATE(gPng, png_set_longjmp_fn, png_ptr, longjmp_fn, jmp_buf_size);
}
void png_write_end(png_structrp png_ptr, png_inforp info_ptr) {
    QZ_LATE(gPng, png_write_end, png_ptr, info_ptr);
}
void png_write_info(png_structrp png_ptr, png_const_inforp info_ptr) {
    QZ_LATE(gPng, png_write_info, png_ptr, info_ptr);
}
void png_write_row(png_structrp png_ptr, png_const_bytep row) {
    QZ_LATE(gPng, png_write_row, png_ptr, row);
}

}  // extern "C"

#pragma GCC visibility pop
