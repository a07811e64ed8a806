-- The gateway counts the rows a change's filters reach, policies aside, to refuse changes that policies cut short.
alter role authenticator bypassrls;
grant usage on schema public to authenticator;
grant select on all tables in schema public to authenticator;
alter default privileges in schema public grant select on tables to authenticator;
