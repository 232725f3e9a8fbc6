"""Solves the plain 0-1 model that bench/mapopt_model writes with HiGHS
(scipy.optimize.milp) to a proven optimum of the weight placed, and prints
one line:

    STATUS VALUE BOUND SECONDS NODES

STATUS is "optimal", "limit" (the time limit ended the solve) or "failed";
VALUE the weight of the best placement found, summed exactly over the
positions it holds, which are checked to break no row (0 when the limit
came before any placement); BOUND HiGHS's proven bound on the weight
(rounded down, after a relative allowance of 10^-9 for the floating point
in which HiGHS computes it; the weight of all positions when the limit
came before HiGHS had one); SECONDS the solve alone, not the reading. The relative gap is 0, so "optimal" means
VALUE is the most weight that fits.

Usage: highs_solve.py MODEL [TIME_LIMIT]
"""
import math
import sys
import time
import warnings

import numpy as np
from scipy.optimize import Bounds, LinearConstraint, milp
from scipy.sparse import csr_array


def load(path):
    words = np.fromfile(path, dtype="<i4")
    variables, rows, entries = (int(w) for w in words[:3])
    starts = words[3 : 4 + rows]
    columns = words[4 + rows : 4 + rows + entries]
    weights = words[4 + rows + entries :].astype(np.int64)
    if starts.size != rows + 1 or columns.size != entries or weights.size != variables:
        sys.exit(f"highs_solve: {path}: the matrix is cut short")
    return weights, csr_array((np.ones(entries), columns, starts), shape=(rows, variables))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-1])
    limit = float(sys.argv[2]) if len(sys.argv) == 3 else 300.0
    weights, rows = load(sys.argv[1])
    if weights.size == 0:
        print("optimal 0 0 0.000 0")
        return
    constraints = [LinearConstraint(rows, -np.inf, 1)] if rows.shape[0] else []
    options = {"time_limit": limit, "mip_rel_gap": 0.0, "threads": 1}
    with warnings.catch_warnings():
        # "threads" is not one of milp's own options; it goes to HiGHS as it is.
        warnings.simplefilter("ignore", RuntimeWarning)
        start = time.perf_counter()
        result = milp(-weights.astype(np.float64), integrality=np.ones(weights.size),
                      bounds=Bounds(0, 1), constraints=constraints, options=options)
        seconds = time.perf_counter() - start
    if result.x is None:
        # The limit can end the solve before HiGHS has any placement; the
        # weights of all positions bound the weight then.
        if result.status == 1:
            print(f"limit 0 {int(weights.sum())} {seconds:.3f} {result.mip_node_count or 0}")
        else:
            print(f"failed 0 0 {seconds:.3f} 0")
        return
    held = result.x > 0.5
    if rows.shape[0] and (rows @ held.astype(np.int64)).max() > 1:
        print(f"failed 0 0 {seconds:.3f} {result.mip_node_count}")
        return
    value = int(weights[held].sum())
    status = "optimal" if result.status == 0 else "limit" if result.status == 1 else "failed"
    dual = -result.mip_dual_bound
    bound = value if result.status == 0 else max(value, math.floor(dual + 1e-9 * abs(dual) + 1e-6))
    print(f"{status} {value} {bound} {seconds:.3f} {result.mip_node_count}")


if __name__ == "__main__":
    main()
