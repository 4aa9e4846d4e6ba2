#!/usr/bin/python3
# pdfa_check.py FILE.pdf: checks the requirements of ISO 19005-3 (PDF/A-3, level B) that
# Marquill's output touches, reading the file with pikepdf (qpdf). Prints one line per
# requirement that fails ("FAIL <clause> <what>") and "ok" when none does; exits 1 on a
# failure. It is not a validator: what it does not look at is listed in the README.
import re
import sys

import pikepdf

failures = []


def need(ok, clause, what):
    if not ok:
        failures.append('FAIL %s %s' % (clause, what))


path = sys.argv[1]
raw = open(path, 'rb').read()
pdf = pikepdf.open(path)
root = pdf.Root

# 6.1.2 File header: %PDF-1.n, then a comment of at least four bytes above 127.
need(re.match(rb'%PDF-1\.[0-7]\r?\n%[\x80-\xff]{4}', raw) is not None, '6.1.2',
     'header without a binary comment line')
# 6.1.3 File trailer: an ID, no encryption.
need('/ID' in pdf.trailer and len(pdf.trailer.ID) == 2, '6.1.3', 'no /ID in the trailer')
need('/Encrypt' not in pdf.trailer, '6.1.3', 'encrypted')
# 6.1.7 Streams: no external files, no LZW.
for obj in pdf.objects:
    if isinstance(obj, pikepdf.Stream):
        for key in ('/F', '/FFilter', '/FDecodeParms'):
            need(key not in obj.stream_dict, '6.1.7', 'stream %s has %s' % (obj.objgen, key))
        filters = obj.stream_dict.get('/Filter')
        names = [] if filters is None else ([filters] if isinstance(filters, pikepdf.Name) else list(filters))
        need(pikepdf.Name.LZWDecode not in names, '6.1.7', 'LZW stream %s' % (obj.objgen,))

# 6.2.3 Output intent: GTS_PDFA1 with an embedded RGB ICC profile whose /N is 3.
intents = root.get('/OutputIntents')
need(intents is not None and len(intents) >= 1, '6.2.3', 'no OutputIntents')
rgb = False
if intents is not None:
    for intent in intents:
        if intent.get('/S') != '/GTS_PDFA1':
            continue
        profile = intent.get('/DestOutputProfile')
        need(profile is not None, '6.2.3', 'output intent without DestOutputProfile')
        if profile is not None:
            icc = profile.read_bytes()
            need(icc[36:40] == b'acsp', '6.2.3', 'DestOutputProfile is not an ICC profile')
            need(icc[16:20] == b'RGB ' and int(profile.N) == 3, '6.2.3', 'profile is not RGB, N 3')
            need(icc[12:16] in (b'mntr', b'prtr', b'scnr', b'spac'), '6.2.3', 'profile class')
            need(icc[8] in (2, 4), '6.2.3', 'ICC version %d' % icc[8])
            rgb = icc[16:20] == b'RGB '
need(rgb, '6.2.3', 'no GTS_PDFA1 output intent with an RGB profile')

# 6.2.4.3 Device colour spaces: with an RGB output intent, no DeviceCMYK.
for page in pdf.pages:
    for operands, operator in pikepdf.parse_content_stream(page):
        need(str(operator) not in ('k', 'K'), '6.2.4.3', 'CMYK colour on a page')
        if str(operator) in ('cs', 'CS') and operands:
            need(str(operands[0]) != '/DeviceCMYK', '6.2.4.3', 'DeviceCMYK colour space')
    xobjects = page.Resources.get('/XObject', {})
    for name, xobject in xobjects.items():
        need(xobject.get('/ColorSpace') != '/DeviceCMYK', '6.2.4.3', 'CMYK image %s' % name)

# 6.2.11.4 Fonts: every font used is embedded.
def font_descriptors(font):
    if font.get('/Subtype') == '/Type0':
        for descendant in font.DescendantFonts:
            yield descendant.get('/FontDescriptor')
    elif font.get('/Subtype') != '/Type3':
        yield font.get('/FontDescriptor')


fonts = 0
for page in pdf.pages:
    for name, font in page.Resources.get('/Font', {}).items():
        fonts += 1
        for descriptor in font_descriptors(font):
            embedded = descriptor is not None and any(
                k in descriptor for k in ('/FontFile', '/FontFile2', '/FontFile3'))
            need(embedded, '6.2.11.4', 'font %s (%s) not embedded' % (name, font.get('/BaseFont')))
need(fonts > 0, '6.2.11.4', 'no fonts to check')

# 6.3 Annotations: printable, no hidden ones; widgets of a zero-sized rectangle only need
# no appearance.
for page in pdf.pages:
    for annot in page.get('/Annots', []):
        flags = int(annot.get('/F', 0))
        need(flags & 4 and not flags & (1 | 2 | 32), '6.3.2', 'annotation flags %d' % flags)
        rect = [float(v) for v in annot.Rect]
        zero = rect[2] - rect[0] == 0 and rect[3] - rect[1] == 0
        need(zero or '/AP' in annot, '6.3.3', 'annotation without an appearance')

# 6.6.1 Actions: no JavaScript, no launch, no additional actions on the catalog.
need('/AA' not in root, '6.6.2', 'catalog with additional actions')
need('/JavaScript' not in root.get('/Names', {}), '6.6.1', 'document JavaScript')
for obj in pdf.objects:
    if isinstance(obj, pikepdf.Dictionary) and '/S' in obj:
        need(obj.S not in ('/JavaScript', '/Launch', '/ImportData', '/ResetForm'), '6.6.1',
             'action %s' % obj.S)

# 6.6.2.1 Metadata: an XMP stream on the catalog, part 3 level B, the information mirrored.
metadata = root.get('/Metadata')
need(metadata is not None and metadata.get('/Type') == '/Metadata' and
     metadata.get('/Subtype') == '/XML', '6.6.2.1', 'no XMP metadata stream on the catalog')
if metadata is not None:
    need(b'<?xpacket begin=' in metadata.read_bytes(), '6.6.2.1', 'XMP without xpacket header')
    meta = pdf.open_metadata()
    need(meta.get('pdfaid:part') == '3', '6.6.4', 'pdfaid:part is %r' % meta.get('pdfaid:part'))
    need(meta.get('pdfaid:conformance') == 'B', '6.6.4',
         'pdfaid:conformance is %r' % meta.get('pdfaid:conformance'))

    def pdf_date(text):
        m = re.match(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(Z|[+-]\d\d'\d\d'?)?", text)
        if not m:
            return None
        zone = m.group(7) or ''
        zone = 'Z' if zone.startswith('Z') else zone[:3] + ':' + zone[4:6] if zone else ''
        return '%s-%s-%sT%s:%s:%s%s' % (m.groups()[:6] + (zone,))

    info = pdf.docinfo
    mirrored = {'/Title': 'dc:title', '/Author': 'dc:creator', '/Subject': 'dc:description',
                '/Keywords': 'pdf:Keywords', '/Creator': 'xmp:CreatorTool',
                '/Producer': 'pdf:Producer', '/CreationDate': 'xmp:CreateDate',
                '/ModDate': 'xmp:ModifyDate'}
    for key, prop in mirrored.items():
        if key not in info:
            continue
        value = str(info[key])
        xmp = meta.get(prop)
        if isinstance(xmp, list):
            xmp = xmp[0] if xmp else None
        if key.endswith('Date'):
            value = pdf_date(value)
        need(xmp is not None and str(xmp) == value, '6.6.3',
             'information %s %r is not mirrored as %s %r' % (key, value, prop, xmp))

# 6.8 Embedded files: associated files with a MIME type, a modification date, /F and /UF and
# their relationship, listed in the catalog's /AF.
associated = [spec.objgen for spec in root.get('/AF', [])]
for obj in pdf.objects:
    if isinstance(obj, pikepdf.Dictionary) and obj.get('/Type') == '/Filespec' and '/EF' in obj:
        need(obj.objgen in associated, '6.8', 'embedded file %s not in the catalog /AF' % obj.get('/F'))
        need('/F' in obj and '/UF' in obj, '6.8', 'file specification without /F and /UF')
        need(obj.get('/AFRelationship') in ('/Source', '/Data', '/Alternative', '/Supplement',
                                            '/Unspecified'), '6.8', 'no AFRelationship')
        stream = obj.EF.F
        need('/Subtype' in stream.stream_dict, '6.8', 'embedded file without a MIME type')
        need('/Params' in stream.stream_dict and '/ModDate' in stream.Params, '6.8',
             'embedded file without /Params /ModDate')

for line in failures:
    print(line)
if not failures:
    print('ok')
sys.exit(1 if failures else 0)
