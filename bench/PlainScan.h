/* The plain C hourly scan of one equinox window, from its start (a Julian
   date): the sample whose longitude lies closest below 360 degrees. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

double PlainScanWindow(double start);

#ifdef __cplusplus
}
#endif
