/* The cost of starting a program and nothing else: what a host's --help is measured against. */
int main(void) {
    return 0;
}
