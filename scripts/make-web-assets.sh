#!/usr/bin/env bash
# Rebuilds the web client's fonts and icons in src/web/ from scratch:
#   fonts/GolosText.ttf, fonts/PixelifySans.ttf (variable, Latin + Cyrillic) and their licences,
#   icon.svg and icon-180/192/512.png, all drawn from scripts/logo-pixels.txt.
# The results are committed and embedded at build time; run this only after changing the
# logo grid or the font versions below. It prints the logo as an inline <svg> for the page.
# Needs root for apt; everything else happens in a scratch folder under /tmp.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WEB="$ROOT/src/web"
GOLOS=@fontsource-variable/golos-text@5.3.0
PIXELIFY=@fontsource-variable/pixelify-sans@5.3.0
# Debian's interpreter, where python3-fonttools is installed (another python3 may come first in PATH).
PY=/usr/bin/python3

WORK=$(mktemp -d /tmp/tavro-web-assets.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

install_tools() {
  local missing=()
  command -v woff2_decompress >/dev/null || missing+=(woff2)
  "$PY" -c 'import fontTools' 2>/dev/null || missing+=(python3-fonttools)
  # A nodejs build that bundles npm may be installed; Debian's npm package would clash with it.
  command -v npm >/dev/null || missing+=(npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "make-web-assets: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

write_helpers() {
  cat >"$WORK/merge_subsets.py" <<'PY'
"""Merge two unicode-range subsets of one variable TrueType font into one font.

Both inputs must come from the same source font (same glyph names, same
outlines, same lookup order), as the per-subset web font files do. The first
font is the base; glyphs, cmap entries, outline variations, advance
variations and layout subtables that only the second one has are added to it.
Kerning between a glyph of one subset and a glyph of the other is in neither
input, so the merged font has none either (as with the split files).
"""
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.TupleVariation import TupleVariation
from fontTools.varLib.builder import buildVarRegion, buildVarRegionList, buildVarData, buildVarStore
from fontTools.varLib.varStore import NO_VARIATION_INDEX


class StoreMerger:
    """Collects delta rows from several ItemVariationStores into a new one."""

    def __init__(self, axisTags):
        self.axisTags = axisTags
        self.regions = {}
        self.rows = []

    def add(self, store, varIdx):
        if varIdx == NO_VARIATION_INDEX:
            return self._append({})
        data = store.VarData[varIdx >> 16]
        row = {}
        for regionIdx, delta in zip(data.VarRegionIndex, data.Item[varIdx & 0xFFFF]):
            if delta:
                region = store.VarRegionList.Region[regionIdx]
                key = tuple((a.StartCoord, a.PeakCoord, a.EndCoord) for a in region.VarRegionAxis)
                col = self.regions.setdefault(key, len(self.regions))
                row[col] = row.get(col, 0) + delta
        return self._append(row)

    def _append(self, row):
        self.rows.append(row)
        return len(self.rows) - 1

    def build(self):
        """Returns the optimized store and a map from add()'s results to its indices."""
        keys = sorted(self.regions, key=self.regions.get)
        supports = []
        for key in keys:
            supports.append({tag: coords for tag, coords in zip(self.axisTags, key) if coords[1] != 0})
        regionList = buildVarRegionList([], self.axisTags)
        regionList.Region = [buildVarRegion(s, self.axisTags) for s in supports]
        regionList.RegionCount = len(regionList.Region)
        items = [[row.get(col, 0) for col in range(len(keys))] for row in self.rows]
        store = buildVarStore(regionList, [buildVarData(range(len(keys)), items, optimize=False)])
        optimized = store.optimize(use_NO_VARIATION_INDEX=False)
        return store, {i: optimized[i] for i in range(len(self.rows))}


def same_glyph(fa, fb, name):
    ga, gb = fa['glyf'][name], fb['glyf'][name]
    return (ga.getCoordinates(fa['glyf']) == gb.getCoordinates(fb['glyf'])
            and fa['hmtx'][name] == fb['hmtx'][name])


def add_glyph(font, name, glyph, metrics, variations):
    order = font.getGlyphOrder() + [name]
    font.setGlyphOrder(order)
    font['glyf'].glyphOrder = order
    font['glyf'].glyphs[name] = glyph
    font['hmtx'].metrics[name] = metrics
    font['gvar'].variations[name] = variations


def merge_glyphs(base, extra):
    order = base.getGlyphOrder()
    known = set(order)
    for name in extra.getGlyphOrder():
        if name in known:
            if not same_glyph(base, extra, name):
                sys.exit(f'glyph {name} differs between the subsets')
        else:
            add_glyph(base, name, extra['glyf'][name], extra['hmtx'].metrics[name],
                      extra['gvar'].variations.get(name, []))


def merge_cmap(base, extra):
    for table in base['cmap'].tables:
        other = extra['cmap'].getcmap(table.platformID, table.platEncID)
        if other is None:
            continue
        for code, name in other.cmap.items():
            if table.cmap.setdefault(code, name) != name:
                sys.exit(f'U+{code:04X} maps to different glyphs in the subsets')


def merge_hvar(base, extra, axisTags):
    merger = StoreMerger(axisTags)
    rows = {}
    for font in (base, extra):
        hvar = font['HVAR'].table
        if hvar.LsbMap or hvar.RsbMap:
            sys.exit('HVAR side-bearing maps are not supported')
        for name, varIdx in hvar.AdvWidthMap.mapping.items():
            if name not in rows:
                rows[name] = merger.add(hvar.VarStore, varIdx)
    store, remap = merger.build()
    hvar = base['HVAR'].table
    hvar.VarStore = store
    hvar.AdvWidthMap.mapping = {name: remap[row] for name, row in rows.items()}


def device_indices(table):
    found = set()
    table.collect_device_varidxes(found)
    return found


def merge_gdef_store(base, extra, axisTags):
    """Gives base's GDEF a store with the deltas that both fonts' Device tables use."""
    merger = StoreMerger(axisTags)
    rows = []
    for font in (base, extra):
        store = font['GDEF'].table.VarStore
        used = device_indices(font['GPOS'].table) | device_indices(font['GDEF'].table)
        rows.append({v: merger.add(store, v) for v in sorted(used)})
    store, remap = merger.build()
    for font, fontRows in zip((base, extra), rows):
        mapping = {v: remap[row] for v, row in fontRows.items()}
        mapping[NO_VARIATION_INDEX] = NO_VARIATION_INDEX
        font['GPOS'].table.remap_device_varidxes(mapping)
        font['GDEF'].table.remap_device_varidxes(mapping)
    base['GDEF'].table.VarStore = store


def lookup_features(table):
    tags = {}
    for record in table.FeatureList.FeatureRecord:
        for index in record.Feature.LookupListIndex:
            tags.setdefault(index, set()).add(record.FeatureTag)
    return tags


def align_lookups(base, extra):
    """Pairs every lookup of extra with the same source lookup in base.

    Subsetting drops lookups but keeps their order, so a lookup is matched to
    the next base lookup with the same type, flags and features."""
    baseTags, extraTags = lookup_features(base), lookup_features(extra)
    baseLookups = base.LookupList.Lookup
    signature = lambda lookup, index, tags: (lookup.LookupType, lookup.LookupFlag, sorted(tags.get(index, ())))
    pairs, next = {}, 0
    for index, lookup in enumerate(extra.LookupList.Lookup):
        want = signature(lookup, index, extraTags)
        while next < len(baseLookups) and signature(baseLookups[next], next, baseTags) != want:
            next += 1
        if next == len(baseLookups):
            sys.exit(f'lookup {index} of the second subset has no counterpart in the first')
        pairs[index] = next
        next += 1
    return pairs


def remap_lookup_records(node, pairs, done):
    if id(node) in done:
        return
    done.add(id(node))
    if isinstance(node, list):
        for item in node:
            remap_lookup_records(item, pairs, done)
    elif type(node).__name__ in ('SubstLookupRecord', 'PosLookupRecord'):
        node.LookupListIndex = pairs[node.LookupListIndex]
    elif hasattr(node, 'getConverters'):
        for conv in node.getConverters():
            child = getattr(node, conv.name, None)
            if child is not None:
                remap_lookup_records(child, pairs, done)


def merge_layout(base, extra, tag):
    baseTable, extraTable = base[tag].table, extra[tag].table
    pairs = align_lookups(baseTable, extraTable)
    baseSets = base['GDEF'].table.MarkGlyphSetsDef
    extraSets = extra['GDEF'].table.MarkGlyphSetsDef
    for index, lookup in enumerate(extraTable.LookupList.Lookup):
        if lookup.LookupType in (7, 9):
            sys.exit('extension lookups are not supported')
        target = baseTable.LookupList.Lookup[pairs[index]]
        remap_lookup_records(lookup.SubTable, pairs, set())
        if lookup.LookupFlag & 0x10:
            into = baseSets.Coverage[target.MarkFilteringSet]
            into.glyphs = sorted(set(into.glyphs) | set(extraSets.Coverage[lookup.MarkFilteringSet].glyphs),
                                 key=base.getGlyphID)
        # Subtables of one lookup are tried in order until one applies, so the
        # added ones only act on glyph runs that the base subtables do not cover.
        target.SubTable.extend(lookup.SubTable)
        target.SubTableCount = len(target.SubTable)


def merge_gdef_classes(base, extra):
    gdef, other = base['GDEF'].table, extra['GDEF'].table
    if other.AttachList or other.LigCaretList or other.MarkAttachClassDef:
        sys.exit('GDEF attach points, ligature carets and mark attach classes of the second subset are not supported')
    classes = gdef.GlyphClassDef.classDefs
    for name, cls in other.GlyphClassDef.classDefs.items():
        if classes.setdefault(name, cls) != cls:
            sys.exit(f'GDEF class of {name} differs between the subsets')


def set_cmap(font, code, name):
    for table in font['cmap'].tables:
        table.cmap[code] = name


def fix_pixelify_cyrillic(font):
    """Repairs the Cyrillic capitals that Pixelify Sans gets wrong.

    It has no О and no П, and its К and Ќ glyphs are swapped (К shows an acute).
    О is the Latin O; П is drawn here on the font's pixel grid: the stems and
    advance of Н with a top bar as thick as Г's, and the same weight deltas
    those glyphs have, so it blends in at every weight."""
    cmap = font.getBestCmap()
    if 0x041E in cmap or 0x041F in cmap or font['glyf']['uni041A'].yMax <= font['glyf']['uni040C'].yMax:
        sys.exit('Pixelify Sans no longer has the Cyrillic defects this step repairs; drop the step')
    ka, kje = cmap[0x041A], cmap[0x040C]
    set_cmap(font, 0x041A, kje)
    set_cmap(font, 0x040C, ka)
    set_cmap(font, 0x041E, 'O')

    pen = TTGlyphPen(None)
    outline = [(60, -12), (60, 631), (525, 631), (525, -12), (423, -12), (423, 530), (161, 530), (161, -12)]
    pen.moveTo(outline[0])
    for point in outline[1:]:
        pen.lineTo(point)
    pen.closePath()
    # One delta per outline point plus the four phantom points; None is inferred.
    deltas = [None, (1, 7), None, (17, 1), None, (-9, -29), None, (27, 1), None, (17, 0), None, None]
    add_glyph(font, 'uni041F', pen.glyph(), font['hmtx'].metrics['uni041D'],
              [TupleVariation({'wght': (0.0, 1.0, 1.0)}, deltas)])
    set_cmap(font, 0x041F, 'uni041F')
    hvar = font['HVAR'].table.AdvWidthMap.mapping
    hvar['uni041F'] = hvar['uni041D']
    font['GDEF'].table.GlyphClassDef.classDefs['uni041F'] = 1


def main(basePath, extraPath, outPath, *fixes):
    base, extra = TTFont(basePath), TTFont(extraPath)
    for font in (base, extra):
        for tag in font.keys():
            font[tag]  # decompile everything before the glyph order changes
        for glyph in font['glyf'].glyphs.values():
            glyph.expand(font['glyf'])
    axisTags = [axis.axisTag for axis in base['fvar'].axes]
    if axisTags != [axis.axisTag for axis in extra['fvar'].axes]:
        sys.exit('the subsets have different axes')
    merge_glyphs(base, extra)
    merge_cmap(base, extra)
    merge_hvar(base, extra, axisTags)
    merge_gdef_classes(base, extra)
    merge_gdef_store(base, extra, axisTags)
    for tag in ('GSUB', 'GPOS'):
        merge_layout(base, extra, tag)
    if 'pixelify-cyrillic' in fixes:
        fix_pixelify_cyrillic(base)
    os2 = base['OS/2']
    os2.ulCodePageRange1 |= extra['OS/2'].ulCodePageRange1
    os2.ulCodePageRange2 |= extra['OS/2'].ulCodePageRange2
    os2.recalcUnicodeRanges(base)
    # A web page never lays this text out vertically.
    for tag in ('vhea', 'vmtx', 'VVAR'):
        if tag in base:
            del base[tag]
    base.recalcTimestamp = False
    base.save(outPath)


if __name__ == '__main__':
    main(*sys.argv[1:])
PY
  cat >"$WORK/check_font.py" <<'PY'
"""Fails unless a font maps every character the UI needs and keeps its weight axis."""
import sys
from fontTools.ttLib import TTFont

NEEDED = ('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'
          ' .,:;!?\'"()[]{}<>/\\|-_+=*&%#@$~^`'
          + ''.join(chr(c) for c in range(0x0410, 0x0450)) + 'Ёё'
          + '«»—–…№’“”„·×°\u00a0')


def main(path, weights):
    low, high = (float(w) for w in weights.split('-'))
    font = TTFont(path)
    cmap = font.getBestCmap()
    missing = [c for c in NEEDED if ord(c) not in cmap or cmap[ord(c)] == '.notdef']
    axes = {a.axisTag: (a.minValue, a.defaultValue, a.maxValue) for a in font['fvar'].axes}
    wght = axes.get('wght')
    print(f'{path}: {len(font.getGlyphOrder())} glyphs, {len(cmap)} code points, '
          f'{len(NEEDED)} needed characters, missing: {"".join(missing) or "none"}; wght axis {wght}')
    if missing or not wght or (wght[0], wght[2]) != (low, high):
        sys.exit(f'{path}: check failed')


if __name__ == '__main__':
    main(*sys.argv[1:])
PY
  cat >"$WORK/draw_logo.py" <<'PY'
"""Draws the logo grid as SVG and as crisp PNG icons."""
import struct
import sys
import zlib

BACKGROUND = '#111222'


def read_grid(path):
    palette, rows, section = {}, [], None
    for line in open(path, encoding='utf-8'):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        if line in ('palette:', 'grid:'):
            section = line[:-1]
        elif section == 'palette':
            key, colour = line.split()
            palette[key] = colour.lower()
        elif section == 'grid':
            rows.append(line)
    if not rows or any(len(row) != len(rows[0]) for row in rows):
        sys.exit(f'{path}: the grid rows must all have the same width')
    unknown = {c for row in rows for c in row} - set(palette) - {'.'}
    if unknown:
        sys.exit(f'{path}: no palette entry for {"".join(sorted(unknown))}')
    return palette, rows


def runs(palette, rows):
    """Yields (colour, x, y, width) for each horizontal run of one colour."""
    for y, row in enumerate(rows):
        x = 0
        while x < len(row):
            end = x
            while end < len(row) and row[end] == row[x]:
                end += 1
            if row[x] != '.':
                yield palette[row[x]], x, y, end - x
            x = end


def svg_rects(palette, rows, offset):
    byColour = {}
    for colour, x, y, width in runs(palette, rows):
        byColour.setdefault(colour, []).append(
            f'<rect x="{x + offset}" y="{y + offset}" width="{width}" height="1"/>')
    order = sorted(byColour, key=lambda c: list(palette.values()).index(c))
    return ''.join(f'<g fill="{c}">{"".join(byColour[c])}</g>' for c in order)


def icon_svg(palette, rows):
    width, height = len(rows[0]) + 2, len(rows) + 2
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {width} {height}" '
            f'shape-rendering="crispEdges">'
            f'<rect width="{width}" height="{height}" rx="2" fill="{BACKGROUND}"/>'
            f'{svg_rects(palette, rows, 1)}</svg>\n')


def inline_svg(palette, rows):
    return (f'<svg class="logo-art" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {len(rows[0])} {len(rows)}" '
            f'width="100%" height="100%" shape-rendering="crispEdges" aria-hidden="true">'
            f'{svg_rects(palette, rows, 0)}</svg>\n')


def png(palette, rows, size):
    """An indexed PNG of the grid scaled by whole pixels and centred on the background."""
    colours = [BACKGROUND] + [c for c in dict.fromkeys(palette.values()) if c != BACKGROUND]
    index = {key: colours.index(colour) for key, colour in palette.items()}
    index['.'] = 0
    # A whole-pixel scale keeps the edges crisp; the margin leaves room for
    # launchers that round or mask the icon's corners.
    scale = int(size * 0.7) // max(len(rows), len(rows[0]))
    left = (size - scale * len(rows[0])) // 2
    top = (size - scale * len(rows)) // 2
    raw = bytearray()
    for y in range(size):
        line = bytearray(size)
        gy = (y - top) // scale
        if 0 <= y - top < scale * len(rows):
            for gx, key in enumerate(rows[gy]):
                start = left + gx * scale
                line[start:start + scale] = bytes([index[key]]) * scale
        raw += b'\0' + line

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    plte = b''.join(bytes.fromhex(c[1:]) for c in colours)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 3, 0, 0, 0))
            + chunk(b'PLTE', plte)
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def main(gridPath, webDir, inlinePath):
    palette, rows = read_grid(gridPath)
    with open(f'{webDir}/icon.svg', 'w', encoding='utf-8') as out:
        out.write(icon_svg(palette, rows))
    for size in (180, 192, 512):
        with open(f'{webDir}/icon-{size}.png', 'wb') as out:
            out.write(png(palette, rows, size))
    with open(inlinePath, 'w', encoding='utf-8') as out:
        out.write(inline_svg(palette, rows))


if __name__ == '__main__':
    main(*sys.argv[1:])
PY
}

# The packages ship one woff2 per unicode range; the UI needs the Latin and the Cyrillic one
# in a single file, so both are unpacked and merged.
build_font() {
  local id=$1 name=$2 weights=$3
  shift 3
  local pkg="$WORK/npm/node_modules/@fontsource-variable/$id" subset
  for subset in latin cyrillic; do
    cp "$pkg/files/$id-$subset-wght-normal.woff2" "$WORK/fonts/"
    woff2_decompress "$WORK/fonts/$id-$subset-wght-normal.woff2" >/dev/null
  done
  "$PY" "$WORK/merge_subsets.py" "$WORK/fonts/$id-latin-wght-normal.ttf" \
    "$WORK/fonts/$id-cyrillic-wght-normal.ttf" "$WEB/fonts/$name.ttf" "$@"
  "$PY" "$WORK/check_font.py" "$WEB/fonts/$name.ttf" "$weights"
  cp "$pkg/LICENSE" "$WEB/fonts/OFL-$name.txt"
}

install_tools
write_helpers
mkdir -p "$WORK/npm" "$WORK/fonts" "$WEB/fonts"
npm install --prefix "$WORK/npm" --no-save --no-audit --no-fund --ignore-scripts --loglevel=error \
  "$GOLOS" "$PIXELIFY" >/dev/null
build_font golos-text GolosText 400-900
build_font pixelify-sans PixelifySans 400-700 pixelify-cyrillic

"$PY" "$WORK/draw_logo.py" "$ROOT/scripts/logo-pixels.txt" "$WEB" "$WORK/logo-inline.svg"
echo "make-web-assets: wrote $WEB/fonts, $WEB/icon.svg, $WEB/icon-{180,192,512}.png; the logo inline:"
cat "$WORK/logo-inline.svg"
