"""kepstress: momentary stress from RR intervals, with the exact engine of the C++ library.

>>> import kepstress
>>> analyzer = kepstress.Analyzer()
>>> analyzer.add_rris([812, 790, 845, 830]).tolist()
[812, 1602, 2447, 3277]
>>> round(analyzer.score(35), 4)
-1.3196
"""

from ._core import Analyzer, __version__

__all__ = ["Analyzer", "__version__"]
