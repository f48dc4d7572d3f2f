/* A libcurl.so.4 that has its initialisation and nothing else: what a program meets where the
   library is broken or too old. */
int curl_global_init (long flags)
{
    (void) flags;
    return 0;
}
