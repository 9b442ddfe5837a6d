10 REM Nested counting loops with arithmetic on an array of 100 ints.
20 DIM A(99)
30 FOR R = 0 TO 299
40 FOR I = 0 TO 99
50 FOR J = 0 TO 99
60 A(J) = (A(J) + I * J + R) MOD 1009
70 NEXT J
80 NEXT I
90 NEXT R
100 S = 0
110 FOR J = 0 TO 99
120 S = (S * 3 + A(J)) MOD 10007
130 NEXT J
140 PRINT S
150 SYSTEM
