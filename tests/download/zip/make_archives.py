"""Writes archives with Python's own zip and LZMA code, so that the reader meets a writer other than the tests' own."""

import io
import lzma
import sys
import zipfile
from pathlib import Path

FILES = {"readme.txt": b"hello\n", "bin/tool.dat": b"0123456789" * 300_000, "bin/leer \u00fc\u4e16.txt": b""}


class Pipe(io.BytesIO):
    """Cannot seek, so sizes and CRCs follow the data."""

    def seek(self, *_):
        raise OSError


class FarAway(Pipe):
    """Stands for the end of a file that begins with 5 GiB of something else."""

    def tell(self):
        return super().tell() + (5 << 30)


def plain(stream, method, zip64=False, comment=b""):
    with zipfile.ZipFile(stream, "w", method) as archive:
        archive.comment = comment
        for name, data in FILES.items():
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            # As CreateFile flags, this Unix mode would mean "delete on close".
            info.external_attr = 0o102755 << 16
            with archive.open(info, "w", force_zip64=zip64) as entry:
                entry.write(data)
    return stream.getvalue()


def lzma2():
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w") as archive:
        for name, data in FILES.items():
            info = zipfile.ZipInfo(name)
            info.extra = str(len(data)).encode() + bytes(4)
            filters = [{"id": lzma.FILTER_LZMA2, "dict_size": 64 << 10}]
            archive.writestr(info, bytes([8]) + lzma.compress(data, lzma.FORMAT_RAW, filters=filters))
    return stream.getvalue()


def crowded():
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w") as archive:
        for number in range(70_000):
            archive.writestr(zipfile.ZipInfo(str(number)), b"")
    return stream.getvalue()


archives = {
    "stored": plain(io.BytesIO(), zipfile.ZIP_STORED, comment=b"c" * 3000),
    "deflated": plain(io.BytesIO(), zipfile.ZIP_DEFLATED),
    "streamed": plain(Pipe(), zipfile.ZIP_DEFLATED),
    "zip64": plain(io.BytesIO(), zipfile.ZIP_DEFLATED, zip64=True),
    "preamble": b"MZ" * 500 + plain(io.BytesIO(), zipfile.ZIP_DEFLATED),
    "far": plain(FarAway(), zipfile.ZIP_DEFLATED),
    "bzip2": plain(io.BytesIO(), zipfile.ZIP_BZIP2),
    "lzma2": lzma2(),
    "crowded": crowded(),
}
folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
for name, data in archives.items():
    (folder / f"{name}.zip").write_bytes(data)
