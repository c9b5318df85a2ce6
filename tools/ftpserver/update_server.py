#!/usr/bin/python3
"""FTP server of the update tests: serves one folder read-only to one account.

usage: update_server.py FOLDER USER PASSWORD PORT

Prints "READY" once it listens on 127.0.0.1:PORT.  Installers whose name
holds "_S9" are announced 5000 bytes larger than they are, so that their
download ends before the announced size (a broken transfer).  Of installers
whose name holds "_S8" or "_S7" only the first 30 % are sent; then the
transfer stalls with both connections open, for good ("_S8") or for one
second, after which the server drops both connections ("_S7").  A listing
(NLST) of an installer whose name holds "_S6" sends the bare name, without
a line end, and "226".  A size question (SIZE) of an installer whose name
holds "_S5" is never answered.
"""
import os
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class UpdateHandler(FTPHandler):
    def ftp_NLST(self, path):
        if "_S6" not in os.path.basename(path) or not self.fs.isfile(self.fs.realpath(path)):
            return FTPHandler.ftp_NLST(self, path)
        name = os.path.basename(path).encode()
        self.push_dtp_data(name, isproducer=False, cmd="NLST")
        return path

    def ftp_SIZE(self, path):
        if "_S5" in os.path.basename(path):
            return
        # Sizes in any transfer type, as update clients ask before choosing one.
        if not self.fs.isfile(self.fs.realpath(path)):
            self.respond("550 %s is not retrievable." % self.fs.fs2ftp(path))
            return
        size = self.fs.getsize(path)
        if "_S9" in os.path.basename(path):
            size += 5000
        self.respond("213 %s" % size)

    def ftp_RETR(self, file, waited=0):
        name = os.path.basename(file)
        if "_S8" not in name and "_S7" not in name:
            return FTPHandler.ftp_RETR(self, file)
        if self.data_channel is None:
            # The client's data connection is not accepted yet.
            if waited < 100:
                self.ioloop.call_later(0.02, self.ftp_RETR, file, waited + 1)
            else:
                self.respond("425 Can't open data connection.")
            return None
        with open(file, "rb") as f:
            part = f.read()
        part = part[: len(part) * 3 // 10]
        self.respond("125 Data connection already open. Transfer starting.")
        data = self.data_channel.socket
        control = self.socket
        # The data connection leaves the server's loop: a thread sends the
        # part and then keeps it (and the control connection) silent.
        self.data_channel.del_channel()
        drop = "_S7" in name

        def stall():
            try:
                data.setblocking(True)
                data.sendall(part)
                if not drop:
                    time.sleep(3600)
                    return
                time.sleep(1)
                data.shutdown(socket.SHUT_RDWR)
                data.close()
                control.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

        threading.Thread(target=stall, daemon=True).start()
        return file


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
