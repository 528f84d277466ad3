"""A local FTP server for the tests of the FTP connection and the download panel.

Usage: ftp_test_server.py ROOT [--user NAME --password WORD] [--hostile]
Serves ROOT on 127.0.0.1 on a free port and prints "PORT <n>" when ready.
A file whose name starts with "DROP" sends its first 6000 bytes and then
fails, so the data connection closes in the middle of the transfer.
--hostile adds the names "../x.TIF" and "/abs.TIF" to every listing.
"""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

HOSTILE = ["../x.TIF", "/abs.TIF"]


class BrokenFile:
    def __init__(self, f):
        self._f = f
        self.name = f.name
        self.closed = False
        self._sent = 0

    def read(self, n):
        if self._sent >= 6000:
            raise OSError("the unit dropped the transfer")
        data = self._f.read(min(n, 6000 - self._sent))
        self._sent += len(data)
        return data

    def close(self):
        self.closed = True
        self._f.close()


class TestFS(AbstractedFS):
    hostile = False

    def open(self, filename, mode):
        f = super().open(filename, mode)
        if "r" in mode and os.path.basename(filename).startswith("DROP"):
            return BrokenFile(f)
        return f

    def listdir(self, path):
        names = super().listdir(path)
        return names + HOSTILE if self.hostile else names

    def lstat(self, path):
        if self.hostile and any(path.endswith(h.lstrip("./")) for h in HOSTILE) and not os.path.exists(path):
            return os.lstat(__file__)
        return super().lstat(path)

    def stat(self, path):
        return self.lstat(path) if not os.path.exists(path) and self.hostile else super().stat(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--hostile", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")
    else:
        authorizer.add_anonymous(args.root, perm="elradfmw")
    TestFS.hostile = args.hostile
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = TestFS
    handler.use_sendfile = False
    handler.auth_failed_timeout = 0
    handler.encoding = "utf8"
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
