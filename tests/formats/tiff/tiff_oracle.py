#!/usr/bin/python3
# Reference samples of the first image of a TIFF file, as libtiff decodes them: tiffcp writes the
# image uncompressed (one strip per sample plane, or its tiles); tifffile reads whole-byte
# samples, packed ones are unpacked here from strips. Prints one header line "width height spp
# bps sampleformat photometric extrasamples colormapcount associated" (associated: 1 when the
# first extra sample is associated alpha), then the samples (row-major, chunky)
# as little-endian float64, then the colour map as float64. Signed samples are given as their
# unsigned bit patterns; 24-bit floats are expanded to their values. YCbCr images come through tiff2rgba (libtiff's own YCbCr to RGB
# conversion, libjpeg's for JPEG data) as RGBA.
import subprocess, sys, tempfile, os
import numpy as np
import tifffile


def samples(raw, w, h, spp, bps, fmt, order):
    n = w * spp
    if bps in (8, 16, 32, 64):
        kind = 'f' if fmt == 3 else 'u'
        return np.frombuffer(raw, dtype=np.dtype(order + kind + str(bps // 8)), count=n * h).astype(np.float64)
    if bps == 24:
        b = np.frombuffer(raw, dtype=np.uint8, count=n * h * 3).reshape(-1, 3).astype(np.uint32)
        lo, hi = (b[:, 0], b[:, 2]) if order == '<' else (b[:, 2], b[:, 0])
        v = lo | (b[:, 1] << 8) | (hi << 16)
        if fmt != 3:
            return v.astype(np.float64)
        # 24-bit float: sign, 7-bit exponent of bias 63, 16-bit mantissa; the reader reserves no
        # exponent for infinity or NaN
        e = ((v >> 16) & 0x7F).astype(np.float64)
        m = (v & 0xFFFF).astype(np.float64)
        mag = np.where(e == 0, m / 65536 * 2.0 ** -62, (1 + m / 65536) * np.exp2(e - 63))
        return np.where(v >> 23, -mag, mag)
    rowbytes = (n * bps + 7) // 8
    bits = np.unpackbits(np.frombuffer(raw, dtype=np.uint8, count=rowbytes * h).reshape(h, rowbytes), axis=1)
    bits = bits[:, :n * bps].reshape(h, n, bps).astype(np.uint64)
    weights = (1 << np.arange(bps - 1, -1, -1, dtype=np.uint64))
    return (bits * weights).sum(axis=2).astype(np.float64).reshape(-1)


def plain_samples(page, order):
    """Samples of an uncompressed page in row-major chunky order, or None where tifffile needs help."""
    if page.bitspersample not in (8, 16, 32, 64):
        return None
    a = page.asarray()
    if int(page.sampleformat) == 2:
        a = a.view(a.dtype.str.replace('i', 'u'))
    if page.samplesperpixel > 1 and int(page.planarconfig) == 2:
        a = np.moveaxis(a, 0, -1)
    return a.astype(np.float64).reshape(-1)


def tiles_from_tiffinfo(src):
    """Planar tiles above 8 bits as libtiff's TIFFReadEncodedTile gives them (tiffinfo -d dumps
    them in host order), since tiffcp's copy of such tiles mixes up their bytes."""
    with tifffile.TiffFile(src) as t:
        p = t.pages[0]
        w, h, spp, bps = p.imagewidth, p.imagelength, p.samplesperpixel, p.bitspersample
        tw, tl, fmt = p.tilewidth, p.tilelength, int(p.sampleformat)
        if not p.is_tiled or int(p.planarconfig) != 2 or bps not in (16, 32, 64) or t.pages[0].index != 0:
            return None
    dump = subprocess.run(['tiffinfo', '-d', src], check=True, capture_output=True, text=True).stdout
    kind = 'f' if fmt == 3 else 'u'
    dt = np.dtype('<' + kind + str(bps // 8))
    image = np.zeros((spp, h, w), dtype=np.float64)
    current, data = None, []

    def flush():
        if current is None:
            return
        y, x, s = current
        tile = np.frombuffer(bytes(data), dtype=dt, count=tw * tl).reshape(tl, tw).astype(np.float64)
        hh, ww = min(tl, h - y), min(tw, w - x)
        image[s, y:y + hh, x:x + ww] = tile[:hh, :ww]

    for line in dump.split('\n'):
        if line.startswith('Tile ('):
            flush()
            current = tuple(int(v) for v in line[6:line.index(')')].split(','))
            data = []
        elif current is not None and line.startswith(' '):
            data.extend(int(b, 16) for b in line.split())
        elif current is not None and line.strip() and not line.startswith(' '):
            flush()
            current = None
    flush()
    return np.moveaxis(image, 0, -1).reshape(-1)


def photometric_of(src):
    with tifffile.TiffFile(src) as t:
        return int(t.pages[0].photometric)


def is_ycbcr(src):
    return photometric_of(src) == 6


src = sys.argv[1]
with tempfile.TemporaryDirectory() as tmp:
    plain = os.path.join(tmp, 'plain.tif')
    out = os.path.join(tmp, 'strips.tif')
    if is_ycbcr(src):
        subprocess.run(['tiff2rgba', '-c', 'none', src, plain],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        subprocess.run(['tiffcp', '-c', 'none', '-r', '100000000', src + ',0', plain],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    a = tiles_from_tiffinfo(src)
    with tifffile.TiffFile(plain) as t:
        tiled = t.pages[0].is_tiled
        if a is None and tiled:
            a = plain_samples(t.pages[0], '<' if t.byteorder == '<' else '>')
    # libtiff's own tile-to-strip copy of planar data above 8 bits is unreliable: tiles of whole
    # bytes are read by tifffile above, packed tiles go through tiffcp
    if tiled and a is None:
        subprocess.run(['tiffcp', '-c', 'none', '-s', '-r', '100000000', plain, out],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        out = plain
    with tifffile.TiffFile(out) as t:
        p = t.pages[0]
        w, h = p.imagewidth, p.imagelength
        spp, bps = p.samplesperpixel, p.bitspersample
        fmt = int(p.sampleformat)
        order = '<' if t.byteorder == '<' else '>'
        if a is None:
            fh = t.filehandle
            chunks = []
            # libtiff writes the bits of a fill-order-2 copy reversed, as its tag says
            reverse = int(p.fillorder) == 2
            table = bytes(int(format(b, '08b')[::-1], 2) for b in range(256))
            for off, cnt in zip(p.dataoffsets, p.databytecounts):
                fh.seek(off)
                chunk = fh.read(cnt)
                chunks.append(chunk.translate(table) if reverse else chunk)
            if int(p.planarconfig) == 2:
                planes = [samples(c, w, h, 1, bps, fmt, order) for c in chunks[:spp]]
                a = np.stack(planes, axis=1).reshape(-1)
            else:
                a = samples(b''.join(chunks), w, h, spp, bps, fmt, order)
        cmap = np.zeros(0)
        if 320 in p.tags:
            cmap = np.asarray(p.tags[320].value, dtype=np.float64).reshape(-1)
        extra = len(p.extrasamples) if p.extrasamples is not None else 0
        associated = 1 if extra and int(p.extrasamples[0]) == 1 else 0
        # tiffcp calls every copy of 3-sample JPEG data RGB: the samples keep the source's model
        photometric = int(p.photometric) if is_ycbcr(src) else photometric_of(src)
        sys.stdout.write('%d %d %d %d %d %d %d %d %d\n' % (w, h, spp, bps, fmt, photometric, extra, cmap.size,
                                                         associated))
        sys.stdout.flush()
        sys.stdout.buffer.write(a.astype('<f8').tobytes())
        sys.stdout.buffer.write(cmap.astype('<f8').tobytes())
