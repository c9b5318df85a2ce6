#!/usr/bin/python3
"""FTP server of the update tests: serves one folder read-only to one account.

usage: update_server.py FOLDER USER PASSWORD PORT

Prints "READY" once it listens on 127.0.0.1:PORT.  Installers whose name
holds "_S9" are announced 5000 bytes larger than they are, so that their
download ends before the announced size (a broken transfer).
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class UpdateHandler(FTPHandler):
    def ftp_SIZE(self, path):
        # Sizes in any transfer type, as update clients ask before choosing one.
        if not self.fs.isfile(self.fs.realpath(path)):
            self.respond("550 %s is not retrievable." % self.fs.fs2ftp(path))
            return
        size = self.fs.getsize(path)
        if "_S9" in os.path.basename(path):
            size += 5000
        self.respond("213 %s" % size)


def main():
    folder, user, password, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elr")
    UpdateHandler.authorizer = authorizer
    UpdateHandler.passive_ports = range(30000, 30100)
    server = FTPServer(("127.0.0.1", port), UpdateHandler)
    print("READY", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
