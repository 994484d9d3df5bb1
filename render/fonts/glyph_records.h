// The glyph records of a job already built, by font realization and glyph:
// a string that shows a glyph the job drew before, on this page or an
// earlier one, writes the same record again without asking the engine for
// the glyph's outline or picture and converting it once more. Kept by the
// drawer for the job's pages and emptied when a job (or a destination's job)
// starts; the records are the bytes the font commands carry, so what is
// written does not change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/ddi_text.h"

// Everything a glyph record depends on: the font realization (its unique
// value and the fields and transform that describe it), the glyph, the
// kind of record and the values the text hook adds to it.
struct GLYPH_RECORD_KEY {
    ULONG uniq = 0;
    ULONG face = 0;
    FLONG fontType = 0;
    ULONG cxMax = 0;
    ULONG_PTR ttUniq = 0;
    ULONG_PTR file = 0;
    FLOATL xform[4] = {};
    HGLYPH glyph = 0;
    float emPoints = 0;
    uint8_t bitmap = 0;
    uint8_t embolden = 0;
    bool operator==(const GLYPH_RECORD_KEY&) const = default;
};

class GlyphRecordCache;

// The key of `glyph` of `font`; false for a font that may not be kept (a
// transient realization: unique value 0) or whose transform cannot be read.
bool MakeGlyphRecordKey(FONTOBJ* font, HGLYPH glyph, bool bitmap, float emPoints, uint8_t embolden,
                        GLYPH_RECORD_KEY* key);

GlyphRecordCache* CreateGlyphRecordCache();
void DestroyGlyphRecordCache(GlyphRecordCache* cache);
void ClearGlyphRecordCache(GlyphRecordCache* cache);
// The record kept for `key`, or null.
const std::vector<uint8_t>* FindGlyphRecord(const GlyphRecordCache* cache,
                                            const GLYPH_RECORD_KEY& key);
// Keeps a copy of `record` for `key` (the cache starts over when it is full);
// the kept record, or null when there is no room.
const std::vector<uint8_t>* KeepGlyphRecord(GlyphRecordCache* cache, const GLYPH_RECORD_KEY& key,
                                            std::vector<uint8_t> record);
