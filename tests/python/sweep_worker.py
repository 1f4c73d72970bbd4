"""The sweep's inputs, and the child process that extracts them (test_sweep.py runs it).

The child reads chunks from stdin, one JSON line each, and answers each with a "done" line;
an input that gives anything but facts or the parse error gets a line of its own, and so does one
of a chunk marked "locales" whose facts under "C" differ from those under "C.UTF-8". Before each
input it writes the chunk's number and the input's position in it into a shared progress file,
so that when the child dies or stops answering the parent knows which input did it.
"""
import json
import locale
import mmap
import struct
import sys

# Brackets, quotes, line ends, punctuation, NUL, a letter, a digit and a space.
ALPHABET = "()[]{}<>" "'\"`" "\n\r" "@#$/\\:;,.=?|" "\0" "x1 "
LONGEST = 3
PROGRESS = struct.Struct("<qq")  # chunk number, position of the input being extracted


def tiny_count():
    return sum(len(ALPHABET) ** length for length in range(1, LONGEST + 1))


def tiny_input(index):
    """The index-th input of 1 to LONGEST characters, shorter ones first."""
    for length in range(1, LONGEST + 1):
        count = len(ALPHABET) ** length
        if index < count:
            chars = []
            for _ in range(length):
                index, digit = divmod(index, len(ALPHABET))
                chars.append(ALPHABET[digit])
            return "".join(reversed(chars))
        index -= count
    raise IndexError(index)


def cut_text(path, size):
    """The first `size` bytes of a file as text; a character cut in two reads as U+FFFD."""
    with open(path, "rb") as file:
        head = file.read(size)
    # The hostile JSX input is Latin-1 and hangs only read as such.
    return head.decode("latin-1" if path.endswith(".jsx") else "utf-8", errors="replace")


def chunk_inputs(chunk):
    """(file name, text) of each input of a chunk, in order."""
    if "cuts" in chunk:
        for path, name, size in chunk["cuts"]:
            yield name, cut_text(path, size)
    elif "inputs" in chunk:
        for name, text in chunk["inputs"]:
            yield name, text
    else:
        for index in range(chunk["lo"], chunk["hi"]):
            yield chunk["name"], tiny_input(index)


def outcome(vornik, name, text):
    """None when the input gives facts or the parse error, else what it gave."""
    try:
        facts = vornik.extract(name, text)
    except ValueError as error:
        if str(error).startswith("parse error in `"):
            return None
        return f"ValueError: {error}"
    except Exception as error:  # any other exception is a fault of the module
        return f"{type(error).__name__}: {error}"
    if not isinstance(facts, dict) or facts.get("file") != name or facts.get("lang") != vornik.language_of(name):
        return f"not the facts of {name}: {str(facts)[:200]}"
    return None


LOCALES = ("C", "C.UTF-8")


def facts_or_error(vornik, name, text):
    try:
        return vornik.extract(name, text)
    except Exception as error:
        return f"{type(error).__name__}: {error}"


def under_each_locale(call):
    """{locale: call()} for each of LOCALES, the caller's LC_CTYPE put back after; None when one of
    them is missing here."""
    before = locale.setlocale(locale.LC_CTYPE)
    answers = {}
    try:
        for each in LOCALES:
            locale.setlocale(locale.LC_CTYPE, each)
            answers[each] = call()
    except locale.Error:
        return None
    finally:
        locale.setlocale(locale.LC_CTYPE, before)
    return answers


def locale_fault(vornik, name, text):
    """None when the input gives the same facts under each of LOCALES (or one is missing here),
    else what differs."""
    answers = under_each_locale(lambda: facts_or_error(vornik, name, text))
    if answers is None:
        return None
    first, second = (answers[each] for each in LOCALES)
    if first == second:
        return None
    if not isinstance(first, dict) or not isinstance(second, dict):
        return f"under {LOCALES[0]}: {str(first)[:80]}; under {LOCALES[1]}: {str(second)[:80]}"
    differ = [key for key in first if first[key] != second.get(key)]
    return f"facts differ under {' and '.join(LOCALES)}: {', '.join(differ)}"


def main(progress_path, module_path):
    import vornik

    if vornik.__file__ != module_path:
        sys.exit(f"sweep worker: imported {vornik.__file__}, not {module_path}")
    with open(progress_path, "r+b") as file:
        progress = mmap.mmap(file.fileno(), PROGRESS.size)
    for line in sys.stdin:
        chunk = json.loads(line)
        seq = chunk["seq"]
        for position, (name, text) in enumerate(chunk_inputs(chunk)):
            PROGRESS.pack_into(progress, 0, seq, position)
            fault = outcome(vornik, name, text)
            if fault is None and chunk.get("locales"):
                fault = locale_fault(vornik, name, text)
            if fault is not None:
                print(json.dumps({"seq": seq, "position": position, "fault": fault}), flush=True)
        print(json.dumps({"seq": seq, "done": True}), flush=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
