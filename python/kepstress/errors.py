"""Errors that kepstress raises for recordings it cannot read."""


class ReadError(ValueError):
    """A recording that cannot be read: a malformed value, header or annotation.

    ``path`` is the file as given, ``line`` the 1-based line of the fault (0 when no line is to
    blame, as for a binary annotation file, where ``where`` names the annotation or byte instead)
    and ``message`` what is wrong, quoting the offending text.
    """

    def __init__(self, path, line, message, where=""):
        self.path = path
        self.line = line
        self.message = message
        self.where = where
        place = f"line {line}" if line else where
        super().__init__(f"{path}: {place}: {message}" if place else f"{path}: {message}")

    def __reduce__(self):
        # Pickled (to another process, as Dask sends a worker's errors) with its own fields.
        return (type(self), (self.path, self.line, self.message, self.where))
