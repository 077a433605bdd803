#!/usr/bin/env python3
"""Writes golden_vectors.inc, the expected analyzer results of golden_test.cpp.

The values come from exact arithmetic, not from the library: every quantity is an exact rational
(fractions.Fraction), and after each floating-point operation of the analyzer the exact result is
rounded to the nearest double, ties to even, by round_to_double below. The operations follow the
analyzer's order one by one:

  mean = S / n, m2 = Q / n, c = n / (n - 1), var = (m2 - mean * mean) * c, std = sqrt(var)
  limit = std * 3.0, deviation = |x - mean|, removed if deviation > limit
  rmssd = sqrt(sumOfSquaredDiffs / (n - 1))
  l = log(1000.0 / max(rmssd, 1.0)), score = (l - mu) / sd, then clamped to [-3, 3]

sqrt is rounded exactly (the candidate is proved by comparing squares of the neighbouring
midpoints). log is evaluated with the decimal module to 80 digits and rounded; the C library's
log is not guaranteed to round correctly, but glibc's errs by at most about 0.52 units in the last
place, so it rounds correctly whenever the exact logarithm lies more than 0.02 units from a
rounding midpoint. Every logarithm used here is checked to lie at least 0.1 units from one, and
the script fails otherwise, so the expected scores hold for any such log.

Each case is also computed with the variance term fused, round(m2 - mean * mean) taken exactly
(what a compiler emits when it contracts the expression into a fused multiply-subtract). Cases
marked fused_differs must change under that variant, which the script asserts; their fused m_std
is written next to the expected one so that a failing test can tell a contracting build apart.

Usage: generate_golden.py [RR_DATA_DIR] > golden_vectors.inc
RR_DATA_DIR holds the recordings whose prefixes are embedded (default: the repository's
tests/data/rr).
"""

import decimal
import math
import os
import random
import sys
from dataclasses import dataclass, field
from fractions import Fraction

# ---------------------------------------------------------------------------------------------
# Correctly rounded arithmetic on doubles


def round_to_double(q: Fraction) -> float:
    """The double nearest to q, ties to even (q within the double range)."""
    if q == 0:
        return 0.0
    negative = q < 0
    num, den = abs(q.numerator), q.denominator
    # Exponent e with 2**52 <= num / (den * 2**e) < 2**53, clamped at the subnormal exponent.
    e = num.bit_length() - den.bit_length() - 53
    while _scaled_at_least(num, den, e, 1 << 53):
        e += 1
    while not _scaled_at_least(num, den, e, 1 << 52):
        e -= 1
    e = max(e, -1074)
    if e >= 0:
        mantissa, rest = divmod(num, den << e)
        half_unit = den << e
    else:
        mantissa, rest = divmod(num << -e, den)
        half_unit = den
    if 2 * rest > half_unit or (2 * rest == half_unit and mantissa & 1):
        mantissa += 1
    value = math.ldexp(mantissa, e)
    return -value if negative else value


def _scaled_at_least(num: int, den: int, e: int, bound: int) -> bool:
    """num / (den * 2**e) >= bound."""
    if e >= 0:
        return num >= bound * (den << e)
    return (num << -e) >= bound * den


def F(x: float) -> Fraction:
    return Fraction(x)


def add(a: float, b: float) -> float:
    return round_to_double(F(a) + F(b))


def sub(a: float, b: float) -> float:
    return round_to_double(F(a) - F(b))


def mul(a: float, b: float) -> float:
    return round_to_double(F(a) * F(b))


def div(a: float, b: float) -> float:
    return round_to_double(F(a) / F(b))


def fused_mul_sub(c: float, a: float, b: float) -> float:
    """round(c - a * b), the product not rounded on its own."""
    return round_to_double(F(c) - F(a) * F(b))


def sqrt_rounded(x: float) -> float:
    if x < 0:
        return math.nan
    if x == 0:
        return 0.0
    exact = F(x)
    r = round_to_double(Fraction(math.isqrt(int(exact * 2**200)), 2**100))  # candidate
    while True:
        below = (F(math.nextafter(r, 0.0)) + F(r)) / 2
        above = (F(r) + F(math.nextafter(r, math.inf))) / 2
        # Midpoints of doubles are never square roots of doubles, so the tests are strict.
        if below * below >= exact:
            r = math.nextafter(r, 0.0)
        elif above * above <= exact:
            r = math.nextafter(r, math.inf)
        else:
            return r


decimal.getcontext().prec = 80
LOG_MARGIN_ULPS = Fraction(1, 10)


def log_rounded(x: float) -> float:
    """Correctly rounded ln(x), refusing x whose logarithm is near a rounding midpoint."""
    exact = Fraction(decimal.Decimal(x).ln())  # 80 significant digits
    r = round_to_double(exact)
    below = (F(math.nextafter(r, -math.inf)) + F(r)) / 2
    above = (F(r) + F(math.nextafter(r, math.inf))) / 2
    margin = min(exact - below, above - exact) / F(math.ulp(r))
    if margin < LOG_MARGIN_ULPS:
        raise ValueError(f"log({x!r}) lies {float(margin):.3f} ulp from a midpoint; pick another case")
    return r


def self_check() -> None:
    """The rounding helpers agree with the hardware's correctly rounded operations."""
    rng = random.Random(7)
    for _ in range(20000):
        a = rng.uniform(-2000, 2000) * 2.0 ** rng.randint(-30, 30)
        b = rng.uniform(-2000, 2000) * 2.0 ** rng.randint(-30, 30)
        assert add(a, b) == a + b and sub(a, b) == a - b and mul(a, b) == a * b
        assert b == 0 or div(a, b) == a / b
        assert sqrt_rounded(abs(a)) == math.sqrt(abs(a))
        assert round_to_double(Fraction(rng.randint(1, 10**30), rng.randint(1, 10**30))) > 0
    assert round_to_double(Fraction(1, 3)) == 1 / 3
    assert round_to_double(Fraction(2**53 + 1)) == float(2**53)  # tie to even
    assert round_to_double(Fraction(2**53 + 3)) == float(2**53 + 4)


# ---------------------------------------------------------------------------------------------
# The analyzer, operation by operation

# Norm tables: (mean, standard deviation) of ln(1000 / RMSSD) per age band, as decimal text.
KEP_NORMS = [("3.209303", "0.47866"), ("3.740639", "0.481592"), ("3.946681", "0.456381"),
             ("4.074828", "0.512707"), ("4.253924", "0.619627"), ("4.39557", "0.76533")]
HEARTMATH_NORMS = [("3.24671", "0.46742"), ("3.53055", "0.54867"), ("3.7059", "0.60428"),
                   ("3.85194", "0.59359"), ("4.09882", "0.59665"), ("4.27412", "0.6093"),
                   ("4.24359", "0.63136"), ("4.43323", "0.64858")]


def norms(age: int, selector: int) -> tuple:
    table = HEARTMATH_NORMS if selector == 1 else KEP_NORMS
    band = 0 if age < 20 else min(age // 10 - 1, len(table) - 1)
    mu, sd = table[band]
    return round_to_double(Fraction(mu)), round_to_double(Fraction(sd))


class Analyzer:
    def __init__(self, window: int, fused: bool):
        self.window = window
        self.fused = fused
        self.rris = []
        self.mean = -1.0
        self.std = -1.0

    def add(self, rri: int) -> int:
        rri &= 0xFFFFFFFF  # a signed caller's negative value is a huge unsigned one
        if not 350 <= rri <= 1550:
            return -1
        self.rris.append(rri)
        if sum(self.rris) >= self.window:
            self.remove_outliers()
        return min(sum(self.rris), 2**31 - 1)

    def calc_mean_and_std(self) -> bool:
        n = len(self.rris)
        if n < 3:
            return False
        s = float(sum(self.rris))  # exact: far below 2**53
        q = float(sum(r * r for r in self.rris))
        count = float(n)
        mean = div(s, count)
        m2 = div(q, count)
        c = div(count, float(n - 1))
        spread = fused_mul_sub(m2, mean, mean) if self.fused else sub(m2, mul(mean, mean))
        self.mean = mean
        self.std = sqrt_rounded(mul(spread, c))
        return True

    def remove_outliers(self) -> int:
        if not self.calc_mean_and_std():
            return 0
        limit = mul(self.std, 3.0)
        beyond = {}
        for value in set(self.rris):
            beyond[value] = abs(sub(float(value), self.mean)) > limit
        kept = [r for r in self.rris if not beyond[r]]
        removed = len(self.rris) - len(kept)
        self.rris = kept
        return removed

    def rmssd(self) -> float:
        n = len(self.rris)
        if n < 3:
            return -1.0
        total = sum((b - a) ** 2 for a, b in zip(self.rris, self.rris[1:]))
        return sqrt_rounded(div(float(total), float(n - 1)))

    def score(self, age: int, selector: int) -> tuple:
        """(clamped score, raw score); 9999.0 for both without a score."""
        r = self.rmssd()
        if r < 0.0:
            return 9999.0, 9999.0
        mu, sd = norms(age, selector)
        r = max(r, 1.0)
        raw = div(sub(log_rounded(div(1000.0, r)), mu), sd)
        return min(max(raw, -3.0), 3.0), raw


def stress_index(score: float) -> int:
    if abs(score) >= 9999.0:
        return 0
    for index, upper in enumerate((-2.0, -1.0, 1.0, 2.0), start=1):
        if score < upper:
            return index
    return 5


# ---------------------------------------------------------------------------------------------
# The cases

SCORE_ARGS = [(35, 0), (25, 1), (47, 0), (66, 1), (-4, 0), (95, 1)]


@dataclass
class Case:
    name: str
    window: int
    rris: list
    fused_differs: bool = False
    scores: list = field(default_factory=lambda: list(SCORE_ARGS))


def recording(data_dir: str, name: str, count: int) -> list:
    with open(f"{data_dir}/{name}.txt", encoding="ascii") as f:
        return [int(line) for line in f.read().split()[:count]]


def cases(data_dir: str) -> list:
    return [
        # ln 100 lies 0.011 units from a rounding midpoint, too close for the log check: no scores.
        Case("three intervals, RMSSD exactly 10", 30000, [800, 810, 800], scores=[]),
        Case("equal intervals score as RMSSD 1 and clamp to 3", 0, [812] * 12),
        Case("widest swings clamp to -3", 30000, [350, 1550, 350]),
        Case("RMSSD below 1 counts as 1", 30000, [800, 801, 801, 801, 801]),
        Case("rejected values change nothing", 0, [349, 812, 1551, 790, 0, 845, -1, 830, 2**31]),
        Case("pass after every interval, seven values", 0, [812, 790, 845, 830, 901, 777, 804],
             fused_differs=True),
        Case("pass after every interval, thirteen values", -5,
             [1012, 987, 1003, 1040, 995, 968, 1021, 1009, 990, 1033, 979, 1002, 1016],
             fused_differs=True),
        Case("eleventh interval removed at once", 0, [800] * 10 + [1550], fused_differs=True),
        Case("eleventh interval kept after nine", 0, [800] * 9 + [1550, 801], fused_differs=True),
        Case("no pass below the window", 2**31 - 1, [640, 655, 701, 1490, 633, 648, 662]),
        Case("window reached exactly", 4000, [800, 801, 799, 802, 798, 1405], fused_differs=True),
        Case("mitdb_100, first 400 intervals", 30000, recording(data_dir, "mitdb_100", 400),
             fused_differs=True),
        Case("polar seated rest, first 240 intervals", 30000,
             recording(data_dir, "polar_s810_seated_rest_6min", 240), fused_differs=True),
        Case("polar exercise with ectopic beats, first 520 intervals", 30000,
             recording(data_dir, "polar_s810_exercise_ectopic_40min", 520), fused_differs=True),
        Case("supine rest, first 300 intervals, window 0", 0,
             recording(data_dir, "supine_rest_15min", 300), fused_differs=True),
        Case("nsr001, first 360 intervals, window 60000", 60000,
             recording(data_dir, "nsr2db_nsr001", 360), fused_differs=True),
    ]


@dataclass
class Result:
    total: int
    size: int
    mean: float
    std: float
    rmssd: float
    scores: list  # (age, selector, clamped, raw)


def run(case: Case, fused: bool) -> Result:
    analyzer = Analyzer(case.window, fused)
    total = 0
    for rri in case.rris:
        total = analyzer.add(rri)
    scores = [(age, sel) + analyzer.score(age, sel) for age, sel in case.scores]
    return Result(total, len(analyzer.rris), analyzer.mean, analyzer.std, analyzer.rmssd(),
                  scores)


# ---------------------------------------------------------------------------------------------
# Output


def hexd(x: float) -> str:
    return x.hex()


def cxx_list(values: list, per_line: int = 14) -> str:
    rows = [", ".join(str(v) for v in values[i:i + per_line])
            for i in range(0, len(values), per_line)]
    return "{" + ",\n      ".join(rows) + "}"


def emit(case: Case, plain: Result, fused: Result) -> str:
    scores = ",\n      ".join(
        f"{{{age}, {sel}, {hexd(clamped)}, {hexd(raw)}, {stress_index(clamped)}}}"
        for age, sel, clamped, raw in plain.scores)
    rris = [str(r) if 0 <= r else f"static_cast<unsigned>({r})" for r in case.rris]
    return (f"  {{\"{case.name}\", {case.window},\n"
            f"   {cxx_list(rris)},\n"
            f"   {plain.total}, {plain.size}, {hexd(plain.mean)}, {hexd(plain.std)}, "
            f"{hexd(plain.rmssd)},\n"
            f"   {{{scores}}},\n"
            f"   {'true' if case.fused_differs else 'false'}, {hexd(fused.std)}}},\n")


def main() -> None:
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    default_dir = os.path.join(repo, "tests", "data", "rr")
    data_dir = sys.argv[1] if len(sys.argv) > 1 else default_dir
    self_check()
    out = ["// Generated by generate_golden.py; do not edit. Regenerate with\n"
           "//   tests/golden/generate_golden.py > tests/golden/golden_vectors.inc\n"]
    for case in cases(data_dir):
        plain, fused = run(case, False), run(case, True)
        differs = (plain.std, plain.size) != (fused.std, fused.size)
        if differs != case.fused_differs:
            raise AssertionError(f"{case.name}: fused variant differs = {differs}")
        print(f"{case.name}: m_std {hexd(plain.std)}, fused {hexd(fused.std)}", file=sys.stderr)
        out.append(emit(case, plain, fused))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
