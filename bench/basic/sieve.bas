10 REM The sieve of Eratosthenes over 8190 flags, a hundred times; prints
20 REM the primes found by all the passes together.
30 DIM F(8190)
40 T = 0
50 FOR P = 1 TO 100
60 C = 0
70 FOR I = 0 TO 8190
80 F(I) = 1
90 NEXT I
100 FOR I = 0 TO 8190
110 IF F(I) = 0 THEN GOTO 190
120 Q = I + I + 3
130 K = I + Q
140 WHILE K <= 8190
150 F(K) = 0
160 K = K + Q
170 WEND
180 C = C + 1
190 NEXT I
200 T = T + C
210 NEXT P
220 PRINT T
230 SYSTEM
