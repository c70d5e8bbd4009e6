#!/usr/bin/env python3
"""Hostile corpus: forged and unusual files, and a check that the CLI answers
each of them quickly and with little memory.

    tools/hostile_corpus.py make DIR            write the forged files into DIR
    tools/hostile_corpus.py run DIR [CLI]       run every command on every file
                                                 of DIR; print time and peak memory

Every file is small (a few hundred bytes to a few hundred kilobytes) but
declares something huge: a 16k x 16k progressive JPEG, a 16k GIF screen, an RLE
BMP of 1 GiB, a zlib bomb in a project, a page of 10 m. `run` flags any
command that takes over 2 s or 600 MB, crashes (a signal), or leaves a file
behind. Nothing here is committed as a corpus: the files are made anew.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

LIMIT_SECONDS = 2.0
LIMIT_MB = 600


# ---------------------------------------------------------------- JPEG

def _seg(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload


def _std_dc_table(tc_th):
    # The standard luminance DC table of the JPEG specification (Annex K).
    bits = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
    vals = list(range(12))
    return bytes([tc_th]) + bytes(bits) + bytes(vals)


def _std_ac_table(tc_th):
    bits = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
    vals = bytes.fromhex(
        '01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a'
        '3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495'
        '969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9ea'
        'f1f2f3f4f5f6f7f8f9fa')
    return bytes([tc_th]) + bytes(bits) + vals


def jpeg(width, height, components, progressive, sampling=0x11, scans=1):
    out = b'\xFF\xD8'
    out += _seg(0xDB, bytes([0]) + bytes([1] * 64))
    sof = struct.pack('>BHHB', 8, height, width, components)
    for c in range(components):
        sof += bytes([c + 1, sampling if c == 0 else 0x11, 0])
    out += _seg(0xC2 if progressive else 0xC0, sof)
    out += _seg(0xC4, _std_dc_table(0x00) + _std_ac_table(0x10))
    for _ in range(scans):
        sos = bytes([components])
        for c in range(components):
            sos += bytes([c + 1, 0x00])
        sos += bytes([0, 0 if progressive else 63, 0])
        out += _seg(0xDA, sos)
        out += b'\x00' * 64  # a little entropy-coded data
    return out + b'\xFF\xD9'


# ---------------------------------------------------------------- PNG

def _chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, raw, extra=b'', palette=None):
    out = b'\x89PNG\r\n\x1a\n' + _chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 0))
    if palette is not None:
        out += _chunk(b'PLTE', palette)
    out += extra
    out += _chunk(b'IDAT', raw)
    return out + _chunk(b'IEND', b'')


def zeros_deflated(count):
    c = zlib.compressobj(9)
    out = []
    block = b'\x00' * (1 << 20)
    while count > 0:
        n = min(count, len(block))
        out.append(c.compress(block[:n]))
        count -= n
    out.append(c.flush())
    return b''.join(out)


def exif_orientation(value):
    tiff = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', 1) + struct.pack('<HHIHH', 0x0112, 3, 1, value, 0)
    return tiff + struct.pack('<I', 0)


# ---------------------------------------------------------------- the rest

def gif_screen(width, height):
    out = b'GIF89a' + struct.pack('<HHBBB', width, height, 0, 0, 0)
    out += b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0)
    out += bytes([2, 2, 0x4C, 0x01, 0]) + b';'
    return out


def bmp_rle(width, height):
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 1, 0, 0, 0, 2, 0)
    palette = b'\x00\x00\x00\x00\xff\xff\xff\x00'
    pixels = b'\x00\x01'  # end of bitmap
    off = 14 + len(info) + len(palette)
    size = off + len(pixels)
    return b'BM' + struct.pack('<IHHI', size, 0, 0, off) + info + palette + pixels


def tiff_g4(width, height):
    entries = [
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 1), (259, 3, 1, 4), (262, 3, 1, 0),
        (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, height), (279, 4, 1, 8),
    ]
    ifd_at = 8 + 8
    data = b'\x00' * 8
    out = b'II*\x00' + struct.pack('<I', ifd_at) + data
    ifd = struct.pack('<H', len(entries))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = 8
        if typ == 3:
            ifd += struct.pack('<HHIHH', tag, typ, count, value, 0)
        else:
            ifd += struct.pack('<HHII', tag, typ, count, value)
    return out + ifd + struct.pack('<I', 0)


def storage(streams):
    """The archive layout of projects and documents (compact form)."""
    names = list(streams)
    head = b'STOR\x01\x01' + struct.pack('<q', 82) + b'\r\nCreated\r\n\x00'.ljust(68, b'\x00')
    directory = struct.pack('<i', len(names))
    pos = 82 + 4 + sum(20 + len(n.encode()) for n in names)
    for n in names:
        directory += struct.pack('<qqi', pos, len(streams[n]), len(n.encode())) + n.encode()
        pos += len(streams[n])
    return head + directory + b''.join(streams[n] for n in names)


INDEX = (b'<?xml version="1.0" encoding="UTF-8"?><Document><DefaultPageWidth>%s</DefaultPageWidth>'
         b'<DefaultPageHeight>%s</DefaultPageHeight></Document>')


def make(folder):
    os.makedirs(folder, exist_ok=True)
    files = {
        'jpeg-progressive-16k-444.jpg': jpeg(16000, 16000, 3, True),
        'jpeg-progressive-16k-cmyk.jpg': jpeg(16000, 16000, 4, True),
        'jpeg-progressive-16k-420.jpg': jpeg(16000, 16000, 3, True, 0x22),
        'jpeg-baseline-16k.jpg': jpeg(16000, 16000, 3, False),
        'jpeg-progressive-many-scans.jpg': jpeg(2000, 2000, 1, True, scans=3000),
        'gif-16k-screen.gif': gif_screen(16000, 16000),
        'gif-8k-screen.gif': gif_screen(8000, 8000),
        'bmp-rle-1gib.bmp': bmp_rle(16384, 16384),
        'bmp-rle-400mb.bmp': bmp_rle(10000, 10000),
        'png-1bit-16k-forged.png': png(16000, 16000, 1, 0, zlib.compress(b'\x00' * 64)),
        'png-1bit-16k-black.png': png(16000, 16000, 1, 0, zeros_deflated(16000 * 2001)),
        'png-palette-8k-orient6.png': png(8000, 8000, 8, 3, zeros_deflated(8000 * 8001),
                                          _chunk(b'eXIf', exif_orientation(6)), palette=b'\x40\x80\xc0'),
        'png-grey16-50.png': png(4, 4, 16, 0, zlib.compress((b'\x00' + struct.pack('>H', 50 * 257) * 4) * 4)),
        'tiff-g4-16k.tif': tiff_g4(16000, 16000),
        'bigtiff-4x4.tif': b'II+\x00\x08\x00\x00\x00' + struct.pack('<Q', 16 + 16) + bytes(range(16)) +
        struct.pack('<Q', 7) + b''.join(struct.pack('<HHQQ', t, 3 if t in (258, 259, 262, 277) else 4, 1, v)
                                         for t, v in ((256, 4), (257, 4), (258, 8), (259, 1), (262, 1), (273, 16),
                                                      (279, 16))) + struct.pack('<Q', 0),
    }
    # A project whose compressed document inflates towards 1 GiB of zeros, and
    # one whose inflated document starts like an archive.
    files['project-zlib-bomb.olt'] = storage({'pagepf': zeros_deflated(1 << 30)})
    c = zlib.compressobj(1)
    bomb = c.compress(b'STOR\x01\x01' + struct.pack('<q', 14)) + c.compress(b'\x00' * (1 << 28))
    files['project-zlib-bomb-stor.olt'] = storage({'pagepf': bomb + c.flush()})
    files['document-5530-pages.arc'] = storage({'Index.xml': INDEX % (b'210', b'297'), 'Page5530.xml': b''})
    files['document-10m-page.arc'] = storage({'Index.xml': INDEX % (b'10000', b'10000'),
                                              'Page0001.xml': b'<?xml version="1.0"?><Page Index="1"/>'})
    files['document-no-pages.arc'] = storage({'Index.xml': INDEX % (b'210', b'297')})
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    return sorted(files)


def run(folder, cli):
    names = sorted(os.listdir(folder))
    failures = 0
    with tempfile.TemporaryDirectory() as out:
        for name in names:
            path = os.path.join(folder, name)
            commands = [
                ['image', 'info', path],
                ['image', 'convert', path, os.path.join(out, 'out.png')],
                ['image', 'convert', path, os.path.join(out, 'out.jpg'), '--fit', '1000x1000'],
                ['info', path],
                ['render', path, '-o', os.path.join(out, 'page.png')],
            ]
            for cmd in commands:
                start = time.monotonic()
                p = subprocess.run(['/usr/bin/time', '-f', '%M', cli] + cmd, capture_output=True, text=True,
                                   timeout=120)
                seconds = time.monotonic() - start
                lines = p.stderr.strip().splitlines()
                peak = int(lines[-1]) / 1024 if lines and lines[-1].isdigit() else 0
                message = lines[-2] if len(lines) > 1 else ''
                left = [f for f in os.listdir(out) if f.endswith('.part') or '.~' in f]
                lines = [l for l in lines if not l.startswith("Command exited")]
                message = lines[-2] if len(lines) > 1 else ""
                bad = seconds > LIMIT_SECONDS or peak > LIMIT_MB or p.returncode not in (0, 1, 2) or left
                failures += bool(bad)
                print('%s %-34s %-14s %5.2f s %6.0f MB  exit %d  %s' % (
                    'FAIL' if bad else 'ok  ', name, ' '.join(cmd[:2]) if cmd[0] == 'image' else cmd[0], seconds,
                    peak, p.returncode, message[:90]))
                for f in os.listdir(out):
                    os.unlink(os.path.join(out, f))
    print('%d passed, %d failed' % (len(names) * 5 - failures, failures))
    return 1 if failures else 0


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ('make', 'run'):
        print(__doc__)
        return 2
    if sys.argv[1] == 'make':
        for n in make(sys.argv[2]):
            print(n)
        return 0
    here = os.path.dirname(os.path.abspath(__file__))
    cli = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, '..', 'build', 'cli', 'orlenza-cli')
    return run(sys.argv[2], cli)


if __name__ == '__main__':
    sys.exit(main())
