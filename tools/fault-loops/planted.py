#!/usr/bin/env python3
"""A tiny deliverer for the loops' own test: each run delivers one message
into msgs/N.msg, N one past the highest number delivered, holding a line of
its own and the signature that signature.txt holds; a counter file (next)
remembers the last number. Sound, it writes a message to a flushed
temporary file and gives it its name without replacing a file that has it,
takes only a missing file for an absent one, and names each failure with
the system's reason. A planted fault (its second argument) breaks one of
these:

  ignored-write   a failed write of the message is ignored
  read-as-missing a signature that cannot be read is taken as none
  rename-over     the number comes from the counter alone, and the message
                  is renamed over whatever file has that number
  torn-write      the message is written in place, one write a line

planted.py deliver [FAULT] | planted.py read, in the folder of the messages.
"""
import os
import sys


def fail(path, e):
    print(f"planted: {path}: {e.strerror}", file=sys.stderr)
    sys.exit(1)


def read_file(path, plant):
    """The file's text; None when it is not there."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except FileNotFoundError:
        return None
    except OSError as e:
        if plant == "read-as-missing":
            return None
        fail(path, e)
    data = b""
    try:
        while True:
            chunk = os.read(fd, 4)
            if not chunk:
                return data.decode()
            data += chunk
    except OSError as e:
        if plant == "read-as-missing":
            return None
        fail(path, e)
    finally:
        os.close(fd)


def write_all(fd, data, plant, path):
    try:
        os.write(fd, data)
    except OSError as e:
        if plant != "ignored-write":
            raise


def deliver(plant):
    os.makedirs("msgs", exist_ok=True)
    for name in os.listdir("msgs"):  # temporaries of a run that was killed
        if name.endswith(".tmp"):
            os.unlink(os.path.join("msgs", name))
    counter = int(read_file("next", None) or "0")
    signature = read_file("signature.txt", plant) or ""
    numbers = [int(n.split(".")[0]) for n in os.listdir("msgs") if n.endswith(".msg")]
    number = counter + 1 if plant == "rename-over" else max(numbers + [counter]) + 1
    lines = [f"message {number}\n".encode(), signature.encode()]
    final = os.path.join("msgs", f"{number}.msg")
    tmp = os.path.join("msgs", f"{os.getpid()}.tmp")
    try:
        if plant == "torn-write":
            fd = os.open(final, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            at = 0
            for line in lines:  # at offsets, as the file layer writes
                at += os.pwrite(fd, line, at)
            os.close(fd)
        else:
            fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            write_all(fd, b"".join(lines), plant, tmp)
            os.fsync(fd)
            os.close(fd)
            if plant == "rename-over":
                os.rename(tmp, final)
            else:
                os.link(tmp, final)  # never over a message that is there
                os.unlink(tmp)
        fd = os.open("next.tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        write_all(fd, str(number).encode(), None, "next.tmp")
        os.fsync(fd)
        os.close(fd)
        os.rename("next.tmp", "next")
    except OSError as e:
        for path in (tmp, "next.tmp"):
            if os.path.exists(path):
                os.unlink(path)
        fail(final, e)


def read():
    if os.path.isdir("msgs"):
        for name in sorted(n for n in os.listdir("msgs") if n.endswith(".msg")):
            print(name, read_file(os.path.join("msgs", name), None).replace("\n", "|"))


if __name__ == "__main__":
    if sys.argv[1] == "deliver":
        deliver(sys.argv[2] if len(sys.argv) > 2 else None)
    else:
        read()
