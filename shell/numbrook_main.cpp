/*
** Process start-up. Everything else lives in libnumbrook.
*/
int main(int, char**) { return 0; }
