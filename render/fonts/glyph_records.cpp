/*
 * Caches built glyph records in memory, keyed by font, transform, glyph and rendering options. A
 * caller makes a key from the FONTOBJ, looks it up, and on a miss builds the record and hands it
 * over to be kept. Nothing is evicted singly: a record that would pass a limit empties the whole
 * cache first, which ends every pointer handed out before.
 */
#include "render/fonts/glyph_records.h"

#include <cstring>
#include <new>
#include <unordered_map>

namespace {

// At most this many records, or this many bytes of them, before the cache
// starts over.
constexpr size_t kMaxRecords = 4096;
constexpr size_t kMaxBytes = size_t{4} << 20;

// Face, cxMax, ttUniq and file are not mixed in, so keys differing only there share a hash and the
// key's equality has to separate them.
struct KeyHash {
    size_t operator()(const GLYPH_RECORD_KEY& k) const {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        mix(k.uniq);
        mix(k.glyph);
        mix(k.fontType);
        // Packs both into one word: bitmap 1 with embolden 2 gives 0x201.
        mix(k.bitmap | (uint64_t{k.embolden} << 8));
        uint32_t bits;
        for (FLOATL f : k.xform) {
            std::memcpy(&bits, &f, 4);
            mix(bits);
        }
        std::memcpy(&bits, &k.emPoints, 4);
        mix(bits);
        return static_cast<size_t>(h);
    }
};

}  // namespace

class GlyphRecordCache {
  public:
    std::unordered_map<GLYPH_RECORD_KEY, std::vector<uint8_t>, KeyHash> records;
    size_t bytes = 0;
};

bool MakeGlyphRecordKey(FONTOBJ* font, HGLYPH glyph, bool bitmap, float emPoints, uint8_t embolden,
                        GLYPH_RECORD_KEY* key) {
    // A font with iUniq 0 gets no key, so its glyphs stay uncached.
    if (!font || !key || font->iUniq == 0) return false;
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
    XFORML m{};
    if (!xo || XFORMOBJ_iGetXform(xo, &m) == DDI_ERROR) return false;
    GLYPH_RECORD_KEY k;
    k.uniq = font->iUniq;
    k.face = font->iFace;
    k.fontType = font->flFontType;
    k.cxMax = font->cxMax;
    k.ttUniq = font->iTTUniq;
    k.file = font->iFile;
    // The translation is left out, so a glyph drawn at another position finds the same record.
    k.xform[0] = m.eM11;
    k.xform[1] = m.eM12;
    k.xform[2] = m.eM21;
    k.xform[3] = m.eM22;
    k.glyph = glyph;
    k.emPoints = emPoints;
    k.bitmap = bitmap ? 1 : 0;
    k.embolden = embolden;
    *key = k;
    return true;
}

GlyphRecordCache* CreateGlyphRecordCache() {
    return new (std::nothrow) GlyphRecordCache;
}

void DestroyGlyphRecordCache(GlyphRecordCache* cache) {
    delete cache;
}

void ClearGlyphRecordCache(GlyphRecordCache* cache) {
    if (!cache) return;
    cache->records.clear();
    cache->bytes = 0;
}

const std::vector<uint8_t>* FindGlyphRecord(const GlyphRecordCache* cache,
                                            const GLYPH_RECORD_KEY& key) {
    if (!cache) return nullptr;
    const auto it = cache->records.find(key);
    return it == cache->records.end() ? nullptr : &it->second;
}

const std::vector<uint8_t>* KeepGlyphRecord(GlyphRecordCache* cache, const GLYPH_RECORD_KEY& key,
                                            std::vector<uint8_t> record) {
    // Tested before the clear, so an oversized record doesn't empty the cache.
    if (!cache || record.size() > kMaxBytes) return nullptr;
    // With 4,000,000 bytes held, a record of 200,000 passes 4,194,304 and clears first.
    if (cache->records.size() >= kMaxRecords || cache->bytes + record.size() > kMaxBytes)
        ClearGlyphRecordCache(cache);
    try {
        // Read before the move, which leaves the vector empty.
        const size_t size = record.size();
        const auto [it, added] = cache->records.insert_or_assign(key, std::move(record));
        (void)added;
        cache->bytes += size;
        return &it->second;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
