10 REM A string workload over 1000 letters: counts of each letter (INSTR),
20 REM the place of the n-th "b" (INSTR), and a byte-by-byte search for a
30 REM 6-letter piece of the text in its codes (array B).
40 DIM B(999)
50 X = 1
60 S$ = ""
70 FOR I = 0 TO 999
80 X = (X * 13 + 7) MOD 2039
90 B(I) = 97 + X MOD 4
100 S$ = S$ + CHR$(B(I))
110 NEXT I
120 T = 0
130 FOR R = 0 TO 999
140 FOR C = 97 TO 100
150 C$ = CHR$(C)
160 N = 0
170 Q = INSTR(S$, C$)
180 WHILE Q > 0
190 N = N + 1
200 Q = INSTR(Q + 1, S$, C$)
210 WEND
220 T = (T + N * (C - 96)) MOD 10007
230 NEXT C
240 K = R MOD 50 + 1
250 Q = 0
260 WHILE K > 0
270 Q = INSTR(Q + 1, S$, "b")
280 IF Q = 0 THEN Q = 1000 : K = 0
290 K = K - 1
300 WEND
310 T = (T + Q - 1) MOD 10007
320 P = (R * 7) MOD 994
330 H = 0
340 FOR I = 0 TO 994
350 M = 0
360 WHILE M < 6
370 IF B(I + M) <> B(P + M) THEN M = 10 ELSE M = M + 1
380 WEND
390 IF M = 6 THEN H = H + 1
400 NEXT I
410 T = (T + H * 100) MOD 10007
420 NEXT R
430 PRINT T
440 SYSTEM
