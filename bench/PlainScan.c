/* The hourly scan as a plain C program writes it, straight from the method:
   the benchmark's measure of what the program's own computation should beat.
   The longitude is reduced with fmod, the powers of T multiplied out. */
#include "PlainScan.h"

#include <math.h>

double PlainScanWindow(double start)
{
    const double radians = 3.14159265358979323846 / 180;
    double best = 1000.0;
    double EQ = start;
    for (double jd = start; start + 7 >= jd; jd += 0.041666667) {
        const double T = (jd - 2415020) / 36525;
        const double L = 279.69668 + 36000.76892 * T + 0.0003025 * T * T;
        const double M
            = (358.47583 + 35999.04975 * T - 0.00015 * T * T - 0.0000033 * T * T * T) * radians;
        const double C = (1.91946 - 0.004789 * T - 0.000014 * T * T) * sin(M)
            + (0.020094 - 0.0001 * T) * sin(2 * M) + 0.000293 * sin(3 * M);
        double lambda = fmod(L + C, 360);
        if (lambda < 0)
            lambda += 360;
        if (360 - lambda < best) {
            best = 360 - lambda;
            EQ = jd;
        }
    }
    return EQ;
}
